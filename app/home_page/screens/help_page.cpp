/*
 * Builds the help screen as a column of cards and ties each card's sideways offset to one of five
 * animation controllers. The constructor creates the cards, then the controllers, then calls
 * applyReviewMode, which needs both, and starts the animations last. applyReviewMode runs again
 * whenever the review status provider reports a change, and rebinds sides and slides. Taps on
 * contact lines and platform tiles go through openOrCopy, so an address that can't be opened ends
 * up on the clipboard.
 */
#include "home_page/screens/help_page.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QTimer>
#include <QUrl>

#include "admin_page/providers/app_on_review_status_provider.h"
#include "anime_description_page/services/title_page_services.h"
#include "components/animation/kit_animation.h"
#include "components/dialogs/eula_agreement_block.h"
#include "components/gradient_card.h"
#include "components/icons/app_icon.h"
#include "components/icons/app_icons.h"
#include "components/smooth_scroll/smooth_scroll_area.h"
#include "home_page/services/url_launcher.h"
#include "home_page/widgets/home_app_bar.h"
#include "navigation/responsive_scaffold.h"
#include "navigation/screen_registry.h"
#include "provider_container.h"
#include "utils/build_settings.h"
#include "utils/my_theme.h"

namespace help_page_detail {
constexpr int kTextBlock = 365;

// Builds a label from the theme's body style with its own size and weight. A width of 0 sets no
// maximum. Wrapping is on by default, so callers that need a single line switch it off afterwards.
QLabel* text(const QString& t, qreal size, int weight = 400, Qt::Alignment align = Qt::AlignLeft, int width = 0)
{
    auto* l = new QLabel(t);
    // QLabel otherwise guesses the format from the content, and a text that looks like markup
    // would be rendered as such.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setAlignment(align);
    ThemeTextStyle s = MyTheme::current().bodyTextStyle;
    s.size = size;
    s.weight = weight;
    l->setFont(s.font());
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, s.color);
    l->setPalette(pal);
    if (width)
        l->setMaximumWidth(width);
    return l;
}

// Copies `text` and shows the copied snack bar.
void copy(const QString& text)
{
    TitlePageServices::instance().copyToClipboard(text);
    TitlePageServices::instance().showSnackBar(TitlePageServices::SnackBar::copiedToClipboard);
}

// The two texts may differ: the mail line opens a "mailto:" address but copies the bare mail
// address.
void openOrCopy(const QString& url, const QString& copyText)
{
    if (!UrlLauncher::instance().launch(url))
        copy(copyText);
}

// Shortens an address for display: host "example.org" with path "/club" is shown as
// "example.org/club", while port and query are dropped. A text without a scheme parses as a bare
// path with an empty host and is returned unchanged.
QString withoutScheme(const QString& url)
{
    const QUrl u(url);
    return u.isValid() && !u.host().isEmpty() ? u.host() + u.path() : url;
}

class Logo : public QWidget {
public:
    explicit Logo(int size) { setFixedSize(size, size); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The image is loaded anew for each paint; when it can't be read the widget stays blank
        // but keeps its size in the layout.
        QSvgRenderer r(QStringLiteral(":/images/true_logo.svg"));
        if (r.isValid())
            r.render(&p, QRectF(rect()));
    }
};

// A platform tile: icon and name, a faint large copy of the icon in the corner.
class PlatformCard : public QWidget {
public:
    PlatformCard(const QString& name, const QString& url, const AppIconData& icon) : name_(name), url_(url), icon_(icon)
    {
        setFixedSize(180, 110);
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("PlatformCard"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const MyTheme& theme = MyTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        // The half-pixel inset keeps the thin outline, which is drawn along this same path, inside
        // the widget.
        clip.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, theme.cardColor);
        g.setColorAt(1, theme.cardGradientEnd);
        p.fillPath(clip, g);
        // The faint icon deliberately overruns the tile: on 180 x 110 it starts at (110, 50) and
        // reaches (218, 158). The clip cuts it along the rounded corner.
        p.setClipPath(clip);
        QColor faint = theme.backgroundColor;
        faint.setAlphaF(0.26);
        AppIcons::paint(p, QRectF(width() - 70, height() - 60, 108, 108), icon_, faint);
        // The outline is centred on the clip path, so with clipping still on its outer half would
        // be lost.
        p.setClipping(false);
        p.setPen(QPen(theme.outlineColor, 0.5));
        p.drawPath(clip);
        AppIcons::paint(p, QRectF(16, 16, 28, 28), icon_, theme.foregroundColor);
        QFont f = theme.bodyTextStyle.font();
        f.setPixelSize(21);
        f.setWeight(QFont::ExtraBold);
        p.setFont(f);
        p.setPen(theme.bodyTextStyle.color);
        p.drawText(QRectF(16, 56, width() - 32, 30), Qt::AlignLeft | Qt::AlignVCenter, name_);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            openOrCopy(url_, url_);
    }

private:
    QString name_;
    QString url_;
    AppIconData icon_;
};

// Copies a text when the watched widget is tapped.
class CopyOnTap : public QObject {
public:
    CopyOnTap(const QString& text, QObject* parent) : QObject(parent), text_(text) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        // The release of any mouse button counts as a tap here. Returning false lets the watched
        // widget handle the event as well.
        if (e->type() == QEvent::MouseButtonRelease)
            copy(text_);
        return false;
    }

private:
    QString text_;
};

QStringList rules()
{
    return {
        QStringLiteral("• Уважайте разнообразие: Наше сообщество состоит из людей разных культур и взглядов. Пожалуйста, уважайте каждого участника."),
        QStringLiteral("• Без оскорблений: Воздержитесь от оскорблений и угроз в адрес других пользователей. При возникновении проблем обращайтесь к администрации."),
        QStringLiteral("• Нет расизму и дискриминации: Строго запрещены расистские, религиозные и политические высказывания."),
        QStringLiteral("• Нарушения, включающие оскорбления, угрозы, ненормативную лексику, и спам, строго запрещены."),
        QStringLiteral("• За нарушение правил может последовать предупреждение или бан без предупреждения."),
        QStringLiteral("• Оскорбление администрации недопустимо и карается баном."),
    };
}
} // namespace help_page_detail

namespace hlp_d = help_page_detail;

// ---- HelpCard ----------------------------------------------------------------------------------

HelpCard::HelpCard(QWidget* content, QWidget* parent) : QWidget(parent), content_(content)
{
    // The card becomes the parent and so owns the content; no layout is involved, place() sets the
    // geometry by hand.
    content_->setParent(this);
}

int HelpCard::cardWidth(int available)
{
    // The switch makes the card narrower just above the limit: 700 pixels give 665, 701 give 490.
    // Painting, placing and height calculation all depend on this one function agreeing with
    // itself.
    return int(available > 700 ? available * 0.7 : available * 0.95);
}

void HelpCard::setSide(bool left)
{
    left_ = left;
    place();
    update();
}

void HelpCard::setSlide(double offset)
{
    // The content is moved together with the painted background, so both must be refreshed on each
    // animation step.
    slide_ = offset;
    place();
    update();
}

// The card's rectangle inside the full-width widget. At width 1000 the card is 700 wide: a right
// card sits at x 300 at rest, at 650 with slide 0.5, and at 1000, just outside the widget, with
// slide 1. A left card moves the other way, to -350 and -700.
QRect HelpCard::cardRect() const
{
    const int w = cardWidth(width());
    const int shift = int(slide_ * w);
    const int x = left_ ? -shift : width() - w + shift;
    return QRect(x, 0, w, height());
}

int HelpCard::heightForWidth(int width) const
{
    // The 32 pixels are the 16-pixel padding on both sides from place(); change them together. The
    // slide plays no part, so the height stays constant while a card moves and the column doesn't
    // jump.
    const int inner = cardWidth(width) - 32;
    // Content with wrapped text needs its height computed for the inner width; other content
    // reports a fixed hint.
    const int h = content_->hasHeightForWidth() ? content_->heightForWidth(inner) : content_->sizeHint().height();
    return h + 32;
}

QSize HelpCard::sizeHint() const
{
    return QSize(400, heightForWidth(400));
}

void HelpCard::place()
{
    // Runs after each change of side, slide or size, since all three move cardRect().
    content_->setGeometry(cardRect().adjusted(16, 16, -16, -16));
}

void HelpCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void HelpCard::paintEvent(QPaintEvent*)
{
    const MyTheme& theme = MyTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = cardRect();
    QPainterPath path;
    const double k = kRadius;
    // Each curve's control point is the corner itself, which rounds it between two points kRadius
    // away. The two corners at the outer edge stay square, so the card looks attached to that
    // side.
    if (left_) { // the right corners face the middle
        path.moveTo(r.left(), r.top());
        path.lineTo(r.right() - k, r.top());
        path.quadTo(r.right(), r.top(), r.right(), r.top() + k);
        path.lineTo(r.right(), r.bottom() - k);
        path.quadTo(r.right(), r.bottom(), r.right() - k, r.bottom());
        path.lineTo(r.left(), r.bottom());
    } else {
        path.moveTo(r.right(), r.top());
        path.lineTo(r.left() + k, r.top());
        path.quadTo(r.left(), r.top(), r.left(), r.top() + k);
        path.lineTo(r.left(), r.bottom() - k);
        path.quadTo(r.left(), r.bottom(), r.left() + k, r.bottom());
        path.lineTo(r.right(), r.bottom());
    }
    path.closeSubpath();
    p.fillPath(path, theme.cardColor);
}

// ---- HelpContactLine ---------------------------------------------------------------------------

HelpContactLine::HelpContactLine(const QString& label, const QString& shown, const QString& url, const QString& copyText,
                                 QWidget* parent)
    : QWidget(parent), url_(url), copy_(copyText)
{
    setObjectName(QStringLiteral("HelpContactLine"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new AppIcon(AppIcons::mail(), 30));
    auto* l = hlp_d::text(label, 17, 600);
    l->setWordWrap(false);
    row->addWidget(l);
    auto* address = hlp_d::text(shown, 17, 600);
    address->setWordWrap(false);
    QFont f = address->font();
    f.setUnderline(true);
    address->setFont(f);
    QPalette pal = address->palette();
    pal.setColor(QPalette::WindowText, MyTheme::current().accentColor);
    address->setPalette(pal);
    address->setCursor(Qt::PointingHandCursor);
    // The address is a plain label without click handling, so its mouse events are routed to
    // eventFilter of this line.
    address->installEventFilter(this);
    address_ = address;
    // The stretch gives the label the rest of the row, so the space behind a short address reacts
    // to taps too.
    row->addWidget(address, 1);
    press_ = new QTimer(this);
    press_->setSingleShot(true);
    press_->setInterval(kLongPressMs);
    // Fires while the button is still held, so the copy happens at the 500 ms mark and not on
    // release.
    connect(press_, &QTimer::timeout, this, [this] {
        longPressed_ = true;
        longPress();
    });
}

void HelpContactLine::tap()
{
    hlp_d::openOrCopy(url_, copy_);
}

void HelpContactLine::longPress()
{
    hlp_d::copy(copy_);
}

// Tells a tap from a long press by whether the timer is still running at release. Released after
// 200 ms, it is active and gets stopped, and tap() runs. Released after 700 ms, it fired at 500,
// the text is already copied and nothing opens. Other buttons and events go to the base class.
bool HelpContactLine::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == address_) {
        if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            longPressed_ = false;
            press_->start();
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // Must be read before stop(), which makes the timer inactive. A double click delivers
            // its second press as a different event type, so no timer is running at the second
            // release and the address opens only once.
            const bool wasActive = press_->isActive();
            press_->stop();
            if (wasActive && !longPressed_)
                tap();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- HelpPage ----------------------------------------------------------------------------------

QString HelpPage::versionText(const QString& version, const QString& build)
{
    // Version "1.4.2" and build "87" give "Версия приложения 1.4.2 + 87 NOT WASM".
    return QStringLiteral("Версия приложения ") + version + QStringLiteral(" + ") + build + QStringLiteral(" NOT WASM");
}

HelpPage::HelpPage(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("V E L M O R A"));
    setObjectName(QStringLiteral("HelpPage"));
    const BuildSettings& settings = BuildSettings::instance();
    auto* appBar = AppAppBar::withTitle(QStringLiteral("Помощь / О нас"));
    auto* list = new SmoothScrollArea;
    auto* columnWidget = new QWidget;
    column_ = new QVBoxLayout(columnWidget);
    column_->setContentsMargins(0, kTopGap, 0, 0);
    column_->setSpacing(kCardGap);

    // 1. Welcome.
    {
        auto* w = new QWidget;
        auto* v = new QVBoxLayout(w);
        v->setContentsMargins(0, 0, 0, 0);
        auto* top = new QHBoxLayout;
        // The leading stretch pushes the title and logo to the right, matching the right-aligned
        // greeting below.
        top->addStretch(1);
        auto* titles = new QVBoxLayout;
        titles->addWidget(makeVelmoraTitle(false), 0, Qt::AlignRight);
        auto* subtitle = hlp_d::text(QStringLiteral("Аниме приложение"), 18, 400, Qt::AlignRight);
        subtitle->setWordWrap(false);
        titles->addWidget(subtitle, 0, Qt::AlignRight);
        top->addLayout(titles);
        top->addWidget(new hlp_d::Logo(110));
        v->addLayout(top);
        v->addWidget(hlp_d::text(QStringLiteral("Добро пожаловать в наше аниме-приложение! Пожалуйста, ознакомьтесь с нашими "
                                                "правилами, чтобы помочь нам сделать времяпрепровождение здесь приятным для всех."),
                                 16, 400, Qt::AlignRight));
        welcome_ = new HelpCard(w);
    }
    // 2. Contacts.
    {
        auto* w = new QWidget;
        auto* v = new QVBoxLayout(w);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(8);
        v->addWidget(hlp_d::text(QStringLiteral("Если вы обнаружили ошибки или баги в приложении, пожалуйста, сообщите нам. Мы "
                                                "также рады ответить на ваши вопросы по использованию приложения и рассмотреть "
                                                "ваши предложения по его улучшению:"),
                                 16, 400, Qt::AlignLeft));
        // Adds a line to the card and records it for contactLines(). The shown text, the opened
        // address and the copied text are separate because they can differ.
        const auto add = [&](const QString& label, const QString& shown, const QString& url, const QString& copyText) {
            auto* line = new HelpContactLine(label, shown, url, copyText);
            contactLines_.append(line);
            v->addWidget(line);
        };
        if (!settings.helpEmail.isEmpty())
            add(QStringLiteral("Наша почта: "), settings.helpEmail, QStringLiteral("mailto:") + settings.helpEmail, settings.helpEmail);
        if (!settings.helpVkUrl.isEmpty())
            add(QStringLiteral("VKontakte:    "), hlp_d::withoutScheme(settings.helpVkUrl), settings.helpVkUrl, settings.helpVkUrl);
        if (!settings.telegramChannelUrl.isEmpty())
            add(QStringLiteral("Telegram канал:   "), hlp_d::withoutScheme(settings.telegramChannelUrl),
                settings.telegramChannelUrl, settings.telegramChannelUrl);
        if (!settings.telegramChatUrl.isEmpty())
            add(QStringLiteral("Telegram чат:        "), hlp_d::withoutScheme(settings.telegramChatUrl), settings.telegramChatUrl,
                settings.telegramChatUrl);
        contacts_ = new HelpCard(w);
    }
    // 3. Platforms.
    {
        auto* w = new QWidget;
        auto* v = new QVBoxLayout(w);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(14);
        auto* heading = hlp_d::text(QStringLiteral("Приложение доступно"), 22, 600, Qt::AlignRight);
        heading->setWordWrap(false);
        v->addWidget(heading);
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        // Pushes the tiles to the right edge. With all five addresses set the loop below adds Web
        // first and Android last, so Android ends up rightmost.
        row->addStretch(1);
        const QString site = settings.webHost.isEmpty() ? QString() : QStringLiteral("https://") + settings.webHost;
        const QList<std::tuple<QString, QString, AppIconData>> platforms{
            {QStringLiteral("Android"), settings.storeAndroidUrl, AppIcons::material(QStringLiteral("nav/home-small"))},
            {QStringLiteral("iOS"), settings.storeIosUrl, AppIcons::appleMark()},
            {QStringLiteral("Windows"), site, AppIcons::computer()},
            {QStringLiteral("macOS"), site, AppIcons::computer()},
            {QStringLiteral("Web"), settings.webAppUrl, AppIcons::material(QStringLiteral("nav/catalogue"))},
        };
        // Laid out from the right edge towards the left in table order.
        for (auto it = platforms.crbegin(); it != platforms.crend(); ++it)
            if (!std::get<1>(*it).isEmpty())
                row->addWidget(new hlp_d::PlatformCard(std::get<0>(*it), std::get<1>(*it), std::get<2>(*it)));
        v->addLayout(row);
        platforms_ = new HelpCard(w);
    }
    // 4. Rules.
    {
        auto* w = new QWidget;
        auto* v = new QVBoxLayout(w);
        v->setContentsMargins(0, 0, 0, 0);
        v->addWidget(hlp_d::text(QStringLiteral("Общие правила приложения"), 18, 600, Qt::AlignRight));
        for (const QString& rule : hlp_d::rules())
            v->addWidget(hlp_d::text(rule, 16, 400, Qt::AlignLeft));
        rules_ = new HelpCard(w);
    }
    // 5. End-user agreement.
    {
        ThemeTextStyle s = MyTheme::current().bodyTextStyle;
        s.size = 16;
        auto* eula = new EulaAgreementBlock(s, Qt::AlignHCenter);
        eula->setMaximumWidth(hlp_d::kTextBlock);
        auto* w = new QWidget;
        auto* v = new QVBoxLayout(w);
        v->setContentsMargins(0, 0, 0, 0);
        v->addWidget(eula, 0, Qt::AlignHCenter);
        eula_ = new HelpCard(w);
    }
    // 6. Right holders.
    {
        auto* w = new QWidget;
        auto* v = new QVBoxLayout(w);
        v->setContentsMargins(0, 0, 0, 0);
        // Paragraphs use the defaults, weight 400 and size 16; headings pass 600 and 18.
        const auto line = [&](const QString& t, int weight = 400, qreal size = 16) {
            v->addWidget(hlp_d::text(t, size, weight, Qt::AlignLeft));
        };
        line(QStringLiteral("Обращение к Правообладателям:"), 600, 18);
        line(QStringLiteral("Мы уважаем права авторов и владельцев товарных знаков. Все материалы приложения взяты из открытых "
                            "источников в сети Интернет. Если вы обнаружили материал, нарушающий ваши права или содержащий "
                            "неверные сведения, вредящие вашей репутации, пожалуйста, сразу свяжитесь с нами."));
        line(QStringLiteral("Требования к Заявке:"), 600, 18);
        line(QStringLiteral("Направьте письмо с корпоративного адреса электронной почты на наш контактный адрес, указав:"));
        line(QStringLiteral("• Полные реквизиты вашей компании, контактный телефон и другие средства связи."));
        line(QStringLiteral("• Прямую ссылку или ссылки на материал, который вызвал вопросы."));
        line(QStringLiteral("• Сканированные копии документов, подтверждающих ваше эксклюзивное право на материал."));
        // The trailing line break leaves an empty line between the list and the closing paragraph.
        line(QStringLiteral("• При представлении интересов другой компании - документы, подтверждающие ваше право действовать от их имени.\n"));
        line(QStringLiteral("Мы обязуемся оперативно проверить предоставленную информацию и связаться с вами для обсуждения "
                            "дальнейших шагов. Наша администрация всегда открыта для диалога и готова обсудить варианты "
                            "сотрудничества, выгодные для обеих сторон."));
        line(QStringLiteral("С уважением, \nАдминистрация ") + QStringLiteral("VELMORA"));
        holders_ = new HelpCard(w);
    }
    // This order is the order on screen. applyReviewMode changes sides and visibility but never
    // the order, and cards() keeps the platforms card even while it is hidden.
    for (HelpCard* card : {welcome_, contacts_, platforms_, rules_, eula_, holders_}) {
        cards_.append(card);
        column_->addWidget(card);
    }
    // 7. Version tab.
    {
        // "1.4.2+87" splits at the first "+" into version "1.4.2" and build "87". Without a "+"
        // the build is empty; without any version the error text takes its place.
        const QString full = QCoreApplication::applicationVersion();
        const QString version = full.isEmpty() ? QStringLiteral("Ошибка получения версии") : full.section(QLatin1Char('+'), 0, 0);
        const QString build = full.section(QLatin1Char('+'), 1);
        auto* tab = hlp_d::text(versionText(version, build), 14, 400, Qt::AlignCenter);
        tab->setObjectName(QStringLiteral("HelpVersionTab"));
        tab->setWordWrap(false);
        tab->setContentsMargins(18, 8, 18, 8);
        // A label paints no background by itself; without this the Window colour set below would
        // have no effect.
        tab->setAutoFillBackground(true);
        QPalette pal = tab->palette();
        pal.setColor(QPalette::Window, MyTheme::current().cardColor);
        tab->setPalette(pal);
        tab->setCursor(Qt::PointingHandCursor);
        version_ = tab;
        column_->addSpacing(16);
        column_->addWidget(tab, 0, Qt::AlignHCenter | Qt::AlignBottom);
        // The filter is a child of the label and is destroyed with it. The copied text leaves out
        // the build number that the label shows.
        tab->installEventFilter(new hlp_d::CopyOnTap(QStringLiteral("Версия приложения ") + version, tab));
    }
    list->setContent(columnWidget);
    auto* scaffold = new ResponsiveScaffold(appBar, list, nullptr, nullptr, this);
    appBar->setBackdropSource(list);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(scaffold);

    // applyReviewMode addresses these by index 0 to 4, so all five must exist before its first
    // call.
    for (int i = 0; i < 5; ++i) {
        auto* c = new KitAnimationController(kAnimationMs, this);
        controllers_.append(c);
    }
    connect(providers().appOnReviewStatusRiverpod(), &ChangeNotifier::changed, this, &HelpPage::applyReviewMode);
    // Sets sides and offsets from the controllers' current values and connects the cards before
    // the animations start, so no step is missed.
    applyReviewMode();
    // All controllers start together with the same duration and curve, so the cards move in step.
    // In review mode controller 2 runs with no card attached.
    for (KitAnimationController* c : controllers_)
        c->animateTo(1.0, kAnimationMs, &KitCurves::easeOut);
}

void HelpPage::applyReviewMode()
{
    const bool review = providers().appOnReviewStatusRiverpod()->isOnReview();
    // A hidden widget takes no room in a box layout, so the column closes up without a gap.
    platforms_->setVisible(!review);
    // Sides and controllers by whether the platforms card is shown.
    struct Binding {
        HelpCard* card;
        bool left;
        int controller;
    };
    // Without the platforms card the rules card moves to the right and the agreement to the left.
    // Cards may share a controller: rules and holders use 3 in review mode, platforms and rules
    // use 2 otherwise. A card missing from the table keeps its last offset until a later call
    // lists it.
    const QList<Binding> table = review ? QList<Binding>{{welcome_, true, 0}, {contacts_, false, 1}, {rules_, false, 3},
                                                         {eula_, true, 4}, {holders_, false, 3}}
                                        : QList<Binding>{{welcome_, true, 0}, {contacts_, false, 1}, {platforms_, true, 2},
                                                         {rules_, true, 2}, {eula_, false, 3}, {holders_, true, 4}};
    // Without this, each status change would add another connection per card, and a card that
    // changed controllers would be driven by both.
    for (const auto& c : std::as_const(bindings_))
        disconnect(c);
    bindings_.clear();
    for (const Binding& b : table) {
        b.card->setSide(b.left);
        KitAnimationController* c = controllers_[b.controller];
        HelpCard* card = b.card;
        // Controller value 0 means slide 1, fully outside; 0.25 means 0.75; 1 means at rest. Set
        // directly because a finished controller sends no further values, so a card shown after
        // the animation would otherwise keep an old offset.
        card->setSlide(1.0 - c->value());
        // The card is the connection's context object, so the connection ends when the card is
        // destroyed. The lambda captures the card pointer because the loop variable is gone by the
        // time it runs.
        bindings_.append(connect(c, &KitAnimationController::valueChanged, card, [card](double v) { card->setSlide(1.0 - v); }));
    }
}

void registerHelpScreens()
{
    // The builder ignores both arguments, so the page is returned without a parent.
    ScreenRegistry::setBuilder(RouteScreen::HelpPage, [](const ScreenSpec&, QWidget*) -> QWidget* { return new HelpPage; });
}
