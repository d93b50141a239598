// The avatar set: which references name built-in pictures and which are loaded (and only over
// http/https), the crown's outline and its guard, the crown placed outside the avatar's box, the
// ring colours, the network picture falling back to the build's fallback picture and then to an
// empty ring, the square side-bar avatar, and the image loader forgetting one address.
#include <QBuffer>
#include <QtTest>

#include "anime_description_page/widgets/image_viewers.h"
#include "net/net_test_util.h"
#include "profile_fixture.h"
#include "user_profile_page/profile_registration.h"
#include "user_profile_page/widgets/profile_image.h"
#include "utils/app_theme.h"
#include "utils/build_settings.h"
#include "utils/image_loader.h"
#include "utils/my_theme.h"

using testsupport::FakeAnswer;

namespace profile_avatar_test {
// Encodes an 8 by 8 picture of one colour in memory. Being uniform, it keeps that colour when
// scaled, so a test can sample a pixel in the middle without caring how the picture was fitted.
QByteArray png(QColor colour)
{
    QImage img(8, 8, QImage::Format_ARGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

// Either colour may be absent, which is how the ring tests make a rank with only one colour.
UserRank rank(std::optional<QColor> first, std::optional<QColor> second)
{
    UserRank r;
    r.nameRus = QStringLiteral("Знаток");
    r.firstColor = first;
    r.secondColor = second;
    return r;
}

// Renders the widget with its children into an image; the widget need not be on screen, so tests
// can sample avatars they never show.
QImage grab(QWidget& w)
{
    return w.grab().toImage();
}
} // namespace profile_avatar_test

using namespace profile_avatar_test;

// Each test function, and each row of a data-driven one, runs between init() and cleanup() with a
// fixture of its own. Request counts and scripted answers therefore start afresh, while singletons
// such as BuildSettings, AppTheme and ImageLoader live on between tests and must be restored by
// whoever changes them.
class TestProfileAvatar : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        fixture = std::make_unique<profiletest::Fixture>();
        registerProfileScreens(); // the tile skeleton's shimmering block
    }
    void cleanup()
    {
        // BuildSettings is shared by the whole program, so a fallback address left here would
        // point the next test at a backend that no longer exists.
        BuildSettings::instance().fallbackAvatarUrl.clear();
        fixture.reset();
    }

    void avatarReferences_data()
    {
        // A separate flag is needed because a QString column cannot tell a missing reference from
        // an empty one, and the two differ: missing gives picture 0, empty gives none.
        QTest::addColumn<bool>("absent");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("asset");
        using S = AvatarReference::Source;
        QTest::newRow("absent") << true << QString() << int(S::BuiltIn) << ":/images/0.jpg";
        QTest::newRow("\"0\"") << false << "0" << int(S::BuiltIn) << ":/images/0.jpg";
        // The highest built-in number; 11 in the next row is already refused.
        QTest::newRow("\"10\"") << false << "10" << int(S::BuiltIn) << ":/images/10.jpg";
        QTest::newRow("\"11\"") << false << "11" << int(S::None) << QString();
        QTest::newRow("\"\"") << false << "" << int(S::None) << QString();
        // Digits alone are not enough: 07 is refused although 7 lies within the range, so a
        // reference has to be written exactly as the number is.
        QTest::newRow("\"07\"") << false << "07" << int(S::None) << QString();
        QTest::newRow("path text") << false << "../../etc/passwd" << int(S::None) << QString();
        QTest::newRow("https") << false << "https://img.example/a.png" << int(S::Network) << QString();
        // A well-formed address is still refused when its scheme is not a web one.
        QTest::newRow("file") << false << "file:///etc/passwd" << int(S::None) << QString();
    }
    void avatarReferences()
    {
        QFETCH(bool, absent);
        QFETCH(QString, reference);
        QFETCH(int, source);
        QFETCH(QString, asset);
        const auto ref = AvatarReference::of(absent ? std::nullopt : std::optional<QString>(reference));
        QCOMPARE(int(ref.source), source);
        // The asset path is filled only for built-in pictures; for network and refused references
        // it must be empty.
        QCOMPARE(ref.assetPath(), asset);
    }

    void crownOutlineOfAKnownShape()
    {
        // W 100, H 60, base width 0.6, depth 0.5, roundness 0: e 20, D 30, T 12, S 100/3.2.
        const QPainterPath path = CrownPainter::path(100, 60, 0.6, 0.5, 0);
        // Collects only the points where a segment ends. QPainterPath stores a cubic curve as
        // three elements, two control points and then the end point, so the end is at i + 2. The
        // two following data elements match neither branch and are skipped.
        QList<QPointF> ends;
        for (int i = 0; i < path.elementCount(); ++i) {
            const auto e = path.elementAt(i);
            if (e.type == QPainterPath::MoveToElement || e.type == QPainterPath::LineToElement)
                ends << QPointF(e.x, e.y);
            else if (e.type == QPainterPath::CurveToElement)
                ends << QPointF(path.elementAt(i + 2).x, path.elementAt(i + 2).y);
        }
        // With these numbers S is 31.25 and M is 12 + 18 × 0.25 = 16.5. k is the share of the way
        // at which a corner's curve begins or ends.
        const qreal S = 100 / 3.2, k = 0.25, T = 12, M = T + (30 - T) * 0.25;
        // X is (50 − 31.25) × 0.25 = 4.6875, so the points beside the middle tip lie at 54.6875
        // and 45.3125.
        const qreal X = (100 - 50 - S) * k;
        // The outline runs along the base from the left, up to the right tip, over the middle one
        // and down from the left tip. The start point is listed again at the end because closing
        // the path adds a line back to it, which makes twelve vertices.
        const QList<QPointF> want{{20, 60},          {80, 60},     {100, T}, {100 - S * k, M}, {100 - S, 30},
                                  {50 + X, 7.5},     {50, 0},      {50 - X, 7.5}, {S, 30},     {S * k, M},
                                  {0, T},            {20, 60}};
        // QCOMPARE leaves the function on a mismatch, so the indexes used below are known to
        // exist.
        QCOMPARE(ends.size(), want.size());
        for (int i = 0; i < want.size(); ++i) {
            QVERIFY2(qAbs(ends[i].x() - want[i].x()) < 1e-6 && qAbs(ends[i].y() - want[i].y()) < 1e-6,
                     qPrintable(QStringLiteral("vertex %1: %2,%3").arg(i).arg(ends[i].x()).arg(ends[i].y())));
        }
        // The left half mirrors the right half about the centre line.
        QCOMPARE(ends[2].y(), ends[10].y());
        // Vertices 4 and 8 are the two valleys: 100 − 68.75 = 31.25, the x of the left one.
        QCOMPARE(100 - ends[4].x(), ends[8].x());
    }

    void crownsOnlyForFiveFiniteNumbers_data()
    {
        // The refused rows cover both ways to fail: a wrong count on either side of five, and five
        // numbers of which one is NaN or infinite.
        QTest::addColumn<QList<double>>("shape");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("empty") << QList<double>{} << false;
        QTest::newRow("four") << QList<double>{1, 1, 0.5, 0.5} << false;
        QTest::newRow("six") << QList<double>{1, 1, 0.5, 0.5, 0.3, 1} << false;
        QTest::newRow("not finite") << QList<double>{1, 1, 0.5, qQNaN(), 0.3} << false;
        QTest::newRow("infinite") << QList<double>{qInf(), 1, 0.5, 0.5, 0.3} << false;
        QTest::newRow("five") << QList<double>{1, 1, 0.6, 0.5, 0.3} << true;
    }
    void crownsOnlyForFiveFiniteNumbers()
    {
        QFETCH(QList<double>, shape);
        QFETCH(bool, drawn);
        QWidget holder;
        holder.resize(400, 400);
        auto* avatar = new ProfileImage(QStringLiteral("3"), 240, 4, std::nullopt, shape, &holder);
        // Moved well down and to the right, so the crown, which reaches 240 / 3 + 2 = 82 above the
        // avatar, still fits in the holder and can be grabbed with it.
        avatar->move(50, 120);
        holder.show();
        // A refused shape must give no crown object at all, not a hidden one; the rest of the test
        // needs one and is skipped for those rows.
        QCOMPARE(avatar->crown() != nullptr, drawn);
        if (!drawn)
            return;
        Crown* crown = avatar->crown();
        QVERIFY(crown->isRotated());
        QVERIFY(crown->isVisible());
        // The crown's box: left at size/8 − 2, top at −size/3 − 2, outside the avatar's own box.
        const QPointF box = QPointF(crown->pos()) + crown->boxOffset();
        // Expected left is 50 + 30 − 2 = 78 and expected top 120 − 80 − 2 = 38. The turned crown's
        // widget is larger than its box, hence the added offset, and widget positions are whole
        // pixels, hence the tolerance of 1.
        QVERIFY(qAbs(box.x() - (50 + 240.0 / 8 - 2)) <= 1);
        QVERIFY(qAbs(box.y() - (120 - 240.0 / 3 - 2)) <= 1);
        QVERIFY(crown->geometry().top() < avatar->geometry().top());
        // The crown is painted (gold pixels) and follows the avatar.
        const QImage shot = holder.grab().toImage();
        // One pixel with strong red and green but little blue is enough; both loops stop at the
        // first hit.
        bool gold = false;
        for (int y = crown->y(); y < crown->geometry().bottom() && !gold; ++y)
            for (int x = crown->x(); x < crown->geometry().right() && !gold; ++x)
                gold = shot.pixelColor(x, y).red() > 120 && shot.pixelColor(x, y).blue() < 90 &&
                       shot.pixelColor(x, y).green() > 90;
        QVERIFY(gold);
        const QPoint before = crown->pos();
        // No events are processed between the move and the checks, so the crown has to follow at
        // once, within the avatar's own move. The expected top becomes 130 − 82 = 48.
        avatar->move(60, 130);
        QCOMPARE(crown->pos(), before + QPoint(10, 10));
        QVERIFY(qAbs(QPointF(crown->pos() + crown->boxOffset()).y() - (130 - 240.0 / 3 - 2)) <= 1);
    }

    // The profile's tiles and the square avatar act on a left click on the tile only: not on
    // another button, not on a left press let go off the tile (nor, for the 58-high tile, below it).
    void tapsAreLeftClicksOnTheTile_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char* kind : {"ProfileIconButton", "ProfileIconWidgetButton", "RectangularProfileImage"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }
    void tapsAreLeftClicksOnTheTile()
    {
        QFETCH(QString, kind);
        // One counter serves all the gestures, so the zero check below covers every refused one
        // together.
        int taps = 0;
        const auto tap = [&taps] { ++taps; };
        QWidget window;
        window.resize(400, 300);
        QWidget* button = nullptr;
        if (kind == QLatin1String("ProfileIconButton"))
            button = new ProfileIconButton(QStringLiteral("star"), tap, QStringLiteral("Друзья"), {}, false, &window);
        else if (kind == QLatin1String("ProfileIconWidgetButton"))
            button = new ProfileIconWidgetButton(new QWidget, tap, new QWidget, nullptr, {}, &window);
        else
            button = new RectangularProfileImage(QStringLiteral("3"), 60, 60, 2, std::nullopt, tap, &window);
        // There is no layout in the window, so the button gets its preferred size by hand;
        // otherwise the points used below might not lie where they are meant to.
        button->setGeometry(20, 20, button->sizeHint().width(), button->sizeHint().height());
        window.show();
        const QPoint inside(10, 10);
        QTest::mouseClick(button, Qt::RightButton, {}, inside);
        QTest::mouseClick(button, Qt::MiddleButton, {}, inside);
        // The release goes to the same widget with a point outside it, as it does for a real drag
        // while the mouse is grabbed. The first one ends right of the tile, the second above it.
        QTest::mousePress(button, Qt::LeftButton, {}, inside);
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(button->width() + 30, 10));
        QTest::mousePress(button, Qt::LeftButton, {}, inside);
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(10, -20));
        QCOMPARE(taps, 0);
        // The counter-check: the same button does react to a plain left click, so the zero above
        // is not due to a dead widget.
        QTest::mouseClick(button, Qt::LeftButton, {}, inside);
        QCOMPARE(taps, 1);
    }

    // A tile selected after it was made lights its border and icon over 250 ms (and dims them back
    // the same way); the badge stands 4 beyond the tile's top-right corner; the skeleton tile has
    // the frame and a shimmering value block and takes no taps.
    void tileSelectionBadgeAndSkeleton()
    {
        QWidget window;
        window.resize(1000, 200);
        // Without a tap: the tile takes no focus, whose lit border would hide the selection's.
        auto* tile = new ProfileIconButton(QStringLiteral("people"), {}, QStringLiteral("Друзья"), QStringLiteral("12"), false,
                                           &window);
        tile->setGeometry(20, 20, 300, tile->sizeHint().height());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The tile's rectangle is smaller than the widget, which keeps room for the badge's
        // overhang; sampling points are therefore taken from this rectangle and not from the
        // widget's edges.
        const QRectF t = tile->tileRect();
        const QPoint border(int(t.left() + 40), int(t.top())); // on the top edge's stroke
        const QColor dim = grab(*tile).pixelColor(border);
        tile->setSelected(true);
        // The flag changes at once, while the drawn selection lags behind it and has to be below 1
        // right after the call.
        QVERIFY(tile->isSelected());
        QVERIFY(tile->selection() < 1.0);
        // Catching a value strictly between 0 and 1 proves that the change is animated and does
        // not jump to its end.
        QVERIFY(testsupport::waitUntil([&] { return tile->selection() > 0.0 && tile->selection() < 1.0; }, 250));
        QVERIFY(testsupport::waitUntil([&] { return tile->selection() == 1.0; }, 1000));
        const QColor lit = grab(*tile).pixelColor(border);
        QVERIFY2(lit != dim, qPrintable(lit.name() + QLatin1Char(' ') + dim.name()));
        // The lit border leans to the accent colour.
        const QColor accent = MyTheme::current().accentColor;
        // Sum of the differences of the three channels: 0 means the same colour, and the smaller
        // number is the closer one.
        const auto distance = [&](const QColor& c) {
            return qAbs(c.red() - accent.red()) + qAbs(c.green() - accent.green()) + qAbs(c.blue() - accent.blue());
        };
        QVERIFY(distance(lit) < distance(dim));
        tile->setSelected(false);
        QVERIFY(testsupport::waitUntil([&] { return tile->selection() == 0.0; }, 1000));

        tile->setBadge(QStringLiteral("+3"));
        const QRectF badge = tile->badgeRect();
        // The badge's top and right edges lie outside the tile by the overhang, so top is less
        // than the tile's and right is more.
        QCOMPARE(badge.top(), t.top() - ProfileIconButton::kBadgeOverhang);
        QCOMPARE(badge.right(), t.right() + ProfileIconButton::kBadgeOverhang);
        // The badge is drawn there, beyond the tile's edges too.
        const QImage look = grab(*tile);
        // Both samples are taken 2 beyond the tile, halfway into the overhang of 4, where only the
        // badge can have painted. Each lies on the middle of a badge side, away from its corners.
        QCOMPARE(look.pixelColor(QPointF(t.right() + 2, badge.center().y()).toPoint()).rgb(), accent.rgb());
        QCOMPARE(look.pixelColor(QPointF(badge.center().x(), t.top() - 2).toPoint()).rgb(), accent.rgb());

        // The tile over supplied parts puts its badge the same way, at the same size.
        auto* parts = new ProfileIconWidgetButton(new QWidget, {}, new QWidget, nullptr, QStringLiteral("+3"), &window);
        parts->setGeometry(20, 110, 300, parts->sizeHint().height());
        parts->show();
        const QRectF pt = parts->tileRect();
        const QRectF pb = parts->badgeRect();
        QCOMPARE(pt.height(), qreal(ProfileIconButton::kTileHeight));
        // The two badges carry the same text, so equal sizes show that both tile types measure it
        // alike.
        QCOMPARE(pb.size(), badge.size());
        QCOMPARE(pb.top(), pt.top() - ProfileIconButton::kBadgeOverhang);
        QCOMPARE(pb.right(), pt.right() + ProfileIconButton::kBadgeOverhang);
        const QImage partsLook = grab(*parts);
        QCOMPARE(partsLook.pixelColor(QPointF(pt.right() + 2, pb.center().y()).toPoint()).rgb(), accent.rgb());
        QCOMPARE(partsLook.pixelColor(QPointF(pb.center().x(), pt.top() - 2).toPoint()).rgb(), accent.rgb());

        auto* skeleton = new ProfileIconButtonPlaceholder(QStringLiteral("people"), QStringLiteral("Друзья"), QStringLiteral("00"), &window);
        skeleton->setGeometry(340, 20, 300, skeleton->sizeHint().height());
        skeleton->show();
        QVERIFY(skeleton->valueBlock() && skeleton->valueBlock()->isVisible());
        // The value block must sit within the last 80 of the 300 wide tile, at the end where a
        // real value stands, without touching its right edge.
        QVERIFY(skeleton->valueBlock()->geometry().right() < 300 && skeleton->valueBlock()->geometry().left() > 300 - 80);
        QCOMPARE(skeleton->focusPolicy(), Qt::NoFocus);
        // Left without a value text, the skeleton must not make a shimmering block.
        ProfileIconButtonPlaceholder bare(QStringLiteral("nav/my-list"), QStringLiteral("Аниме лист"));
        QVERIFY(!bare.valueBlock());
    }

    // A network picture in the side bar's square avatar fades in once it has arrived.
    void squareAvatarPictureFadesIn()
    {
        auto& b = *fixture->backend;
        // The answer is set before the avatar is made, because making it may already start the
        // request.
        b.setPathAnswer("/img/square.png", FakeAnswer(FakeAnswer::text(png(Qt::green))).withHeader("content-type", "image/png"));
        QWidget holder;
        holder.resize(60, 60);
        auto* square = new RectangularProfileImage(b.url("/img/square.png").toString(), 40, 40, 1, std::nullopt, {}, &holder);
        holder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&holder));
        // Nothing has been drawn from the network yet, so the fade has to start from fully
        // transparent.
        QCOMPARE(square->pictureOpacity(), 0.0);
        QVERIFY(testsupport::waitUntil([&] { return square->hasPicture(); }));
        QVERIFY(testsupport::waitUntil([&] { return square->pictureOpacity() > 0.0 && square->pictureOpacity() < 1.0; }, 1000));
        // The opacity and the pixel are read with no event loop between them, so both describe the
        // same step of the fade.
        const qreal shownAt = square->pictureOpacity();
        const int partway = grab(*square).pixelColor(20, 20).green();
        QVERIFY(testsupport::waitUntil([&] { return square->pictureOpacity() == 1.0; }, 3000));
        // At full opacity the centre must be exactly the picture's green, with no trace of the
        // surface left.
        QCOMPARE(grab(*square).pixelColor(20, 20).rgb(), QColor(Qt::green).rgb());
        if (shownAt < 0.9) // part-way the picture still lets the surface through
            QVERIFY2(partway < 250, qPrintable(QString::number(partway)));
        // A built-in picture is shown at once.
        RectangularProfileImage builtIn(QStringLiteral("4"), 40, 40, 1, std::nullopt);
        QCOMPARE(builtIn.pictureOpacity(), 1.0);
    }

    void crownWithoutRotationIsNotTurned()
    {
        // Without a tilt the widget is exactly its box of 28 by 28.
        Crown crown({1, 1, 0.6, 0.5, 0.3}, std::nullopt, Qt::AlignBottom | Qt::AlignHCenter, 28, 28);
        QVERIFY(!crown.isRotated());
        QCOMPARE(crown.size(), QSize(28, 28));
        Crown turned({1, 0.5, 0.6, 0.5, 0.3}, Crown::kAvatarTilt, Qt::AlignBottom | Qt::AlignHCenter, 28, 28);
        // Turning needs a larger bounding box, so the widget grows beyond the 28 asked for.
        QVERIFY(turned.width() > 28);
        // With 0.5 as its second number the crown is half as wide as high: 14 by 28, centred in
        // the box by (28 − 14) / 2 = 7.
        QCOMPARE(turned.crownRect(), QRectF(7, 0, 14, 28));
    }

    void ringColours_data()
    {
        // A rank with only one colour must look like no rank at all, which is why the first two
        // rows expect the same plain ring.
        QTest::addColumn<bool>("withRank");
        QTest::addColumn<bool>("firstOnly");
        QTest::addColumn<bool>("twoColours");
        QTest::newRow("no rank") << false << false << false;
        QTest::newRow("one colour") << true << true << false;
        QTest::newRow("two colours") << true << false << true;
    }
    void ringColours()
    {
        QFETCH(bool, withRank);
        QFETCH(bool, firstOnly);
        QFETCH(bool, twoColours);
        std::optional<UserRank> r;
        if (withRank)
            r = rank(QColor(0xFF0000), firstOnly ? std::nullopt : std::optional<QColor>(QColor(0x0000FF)));
        // QColor made from a plain RGB number ignores the alpha byte, so the colours above are
        // opaque although their top byte is zero.
        ProfileImage avatar(QStringLiteral("2"), 100, 6, r);
        QCOMPARE(avatar.hasTwoColourRing(), twoColours);
        // The ring is 6 wide, so y = 3 is the middle of its stroke at the top centre. There a
        // two-colour ring must show a blend of red and blue.
        const QColor ring = grab(avatar).pixelColor(50, 3);
        if (twoColours)
            QVERIFY(ring.red() > 60 && ring.blue() > 60 && ring.green() < 60);
        else
            QCOMPARE(ring.rgb(), QColor(0xBD, 0xBD, 0xBD).rgb());
    }

    // Lists repaint avatars on every scroll frame: an unchanged avatar is only copied, a theme change
    // draws it afresh.
    void repaintsCopyAnUnchangedAvatar()
    {
        QWidget holder;
        auto* avatar = new ProfileImage(QStringLiteral("3"), 70, 2, rank(QColor(0xFF0000), QColor(0x0000FF)), {}, &holder);
        holder.resize(100, 100);
        holder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&holder));
        // Waits for the picture as well as a first drawing, since a picture arriving later would
        // add a drawing of its own and upset the count.
        QVERIFY(testsupport::waitUntil([&] { return avatar->hasPicture() && avatar->renders() >= 1; }));
        const QImage before = avatar->grab().toImage();
        // Read after the grab, so a drawing the grab itself might cause is already counted.
        const int drawn = avatar->renders();
        // repaint() paints immediately, unlike update(), which would merge the three requests into
        // one.
        for (int i = 0; i < 3; ++i)
            avatar->repaint();
        QCOMPARE(avatar->renders(), drawn);
        QCOMPARE(avatar->grab().toImage(), before);
        AppTheme::lightTheme().apply();
        avatar->repaint();
        // Exactly one more: the changed theme makes the stored drawing stale, and a single repaint
        // renews it.
        QCOMPARE(avatar->renders(), drawn + 1);
        // The theme is global, so the default one is put back for the tests that follow.
        AppTheme::defaultTheme().apply();
    }

    void failedPictureFallsBackThenLeavesTheRingEmpty()
    {
        auto& b = *fixture->backend;
        b.setPathAnswer("/img/gone.png", FakeAnswer::withStatus(404));
        b.setPathAnswer("/img/fallback.png", FakeAnswer(FakeAnswer::text(png(Qt::green))).withHeader("content-type", "image/png"));
        // The fallback address has to be set before the avatar is made, since the avatar turns to
        // it once its own picture fails.
        BuildSettings::instance().fallbackAvatarUrl = b.url("/img/fallback.png").toString();
        ProfileImage avatar(b.url("/img/gone.png").toString(), 100, 3);
        QCOMPARE(avatar.pictureState(), ProfileImage::PictureState::Loading);
        // The wait ends at the first state other than Loading, which must then be Loaded. The
        // avatar may therefore not report Failed in between, while it moves on to the fallback.
        QVERIFY(testsupport::waitUntil([&] { return avatar.pictureState() != ProfileImage::PictureState::Loading; }));
        QCOMPARE(avatar.pictureState(), ProfileImage::PictureState::Loaded);
        QCOMPARE(avatar.pictureUrl(), b.url("/img/fallback.png"));
        QCOMPARE(grab(avatar).pixelColor(50, 50).green(), 255);

        // A new address is used because the loader may still hold the picture it fetched from the
        // first fallback.
        b.setPathAnswer("/img/fallback2.png", FakeAnswer::withStatus(404));
        BuildSettings::instance().fallbackAvatarUrl = b.url("/img/fallback2.png").toString();
        QWidget holder;
        // Magenta appears nowhere in the avatar, so a hole in it would show up clearly in the
        // sampled pixel below.
        holder.setAutoFillBackground(true);
        QPalette magenta = holder.palette();
        magenta.setColor(QPalette::Window, Qt::magenta);
        holder.setPalette(magenta);
        holder.resize(100, 100);
        auto* empty = new ProfileImage(b.url("/img/gone.png").toString(), 100, 3, std::nullopt, {}, &holder);
        QVERIFY(testsupport::waitUntil([&] { return empty->pictureState() == ProfileImage::PictureState::Failed; }));
        QVERIFY(!empty->hasPicture());
        // Nothing inside the ring: no picture and no surface circle, the ring's own grey fills it.
        QCOMPARE(grab(holder).pixelColor(50, 50), QColor(0xBD, 0xBD, 0xBD));

        // An address that is not http(s) never reaches the network; without a fallback the ring is empty.
        BuildSettings::instance().fallbackAvatarUrl.clear();
        const int before = b.totalCount();
        ProfileImage local(QStringLiteral("file:///etc/hostname"), 100, 3);
        // The refusal is decided while the avatar is being made: it is Failed at once and never
        // passes through Loading.
        QCOMPARE(local.pictureState(), ProfileImage::PictureState::Failed);
        QCOMPARE(b.totalCount(), before);
    }

    void squareAvatar()
    {
        // Built-in pictures are there as soon as the constructor returns, so these checks need no
        // waiting.
        RectangularProfileImage builtIn(QStringLiteral("10"), 40, 40, 1, rank(QColor(0xFF0000), QColor(0x00FF00)));
        QVERIFY(builtIn.hasPicture());
        QVERIFY(builtIn.hasTwoColourRing());
        RectangularProfileImage absent(std::nullopt, 40, 40, 1, std::nullopt);
        // A missing reference still shows a picture, the built-in number 0, unlike the refused
        // number 11 below.
        QVERIFY(absent.hasPicture());
        QVERIFY(!absent.hasTwoColourRing());
        RectangularProfileImage eleven(QStringLiteral("11"), 40, 40, 1, std::nullopt);
        QVERIFY(!eleven.hasPicture());
        // Without a tap handler the avatar lets mouse events through to whatever lies beneath it.
        QVERIFY(eleven.testAttribute(Qt::WA_TransparentForMouseEvents));

        int taps = 0;
        RectangularProfileImage tappable(QStringLiteral("1"), 40, 40, 1, std::nullopt, [&] { ++taps; });
        tappable.show();
        QTest::mouseClick(&tappable, Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(taps, 1);
    }

    // When the cached loader cannot decode a picture, the full-screen viewer asks again past the
    // cache through the application's own client: no cookie carried from one attempt to the next,
    // and the client's connection thread gone with the viewer.
    void viewerAsksAgainThroughTheAppsClient()
    {
        auto& b = *fixture->backend;
        const QString path = QStringLiteral("/img/viewer-retry.png");
        // The three answers are served in turn: two that are not pictures, the second also setting
        // a cookie, and then a real PNG for whatever is asked after them.
        b.enqueuePath(path, FakeAnswer::text("not a picture"));
        b.enqueuePath(path, FakeAnswer(FakeAnswer::text("still not")).withHeader("set-cookie", "session=1; Path=/"));
        b.setPathAnswer(path, FakeAnswer(FakeAnswer::text(png(Qt::red))).withHeader("content-type", "image/png"));
        auto viewer = std::make_unique<ImageFullScreen>(b.url(path).toString(), QStringLiteral("tag"));
        QVERIFY(testsupport::waitUntil([&] { return viewer->hasPicture(); }));
        QVERIFY(viewer->usedFallback());
        const QList<testsupport::RecordedRequest> requests = b.requestsForPath(path);
        // One request for each scripted answer; the last is the one that follows the cookie and
        // must not send it back.
        QCOMPARE(requests.size(), 3);
        QVERIFY(!requests.last().hasHeader("cookie"));
        // Counted while the viewer still lives. The check after reset() does not wait, so the
        // viewer's destructor has to end the thread before it returns.
        const int threads = nettest::httpThreadCount();
        viewer.reset();
        QCOMPARE(nettest::httpThreadCount(), threads - 1);
    }

    void evictForgetsOneAddress()
    {
        auto& b = *fixture->backend;
        b.setPathAnswer("/img/a.png", FakeAnswer(FakeAnswer::text(png(Qt::red))).withHeader("content-type", "image/png"));
        b.setPathAnswer("/img/b.png", FakeAnswer(FakeAnswer::text(png(Qt::blue))).withHeader("content-type", "image/png"));
        auto& loader = ImageLoader::instance();
        // Turns the loader's callback into a blocking call that returns the picture; a null image
        // means that none arrived.
        auto load = [&](const QString& path) {
            QImage got;
            bool done = false;
            loader.load(b.url(path), 8, &loader, [&](const QImage& i) {
                got = i;
                done = true;
            });
            testsupport::waitUntil([&] { return done; });
            return got;
        };
        QVERIFY(!load("/img/a.png").isNull());
        QVERIFY(!load("/img/b.png").isNull());
        // The repeated load must be answered from the cache, which the count of one request below
        // confirms.
        QVERIFY(!load("/img/a.png").isNull());
        QCOMPARE(b.countPath("/img/a.png"), 1);
        QVERIFY(QFile::exists(loader.cacheFile(b.url("/img/a.png"))));

        // Eviction has to clear both places, the picture held in memory and its file on disk; if
        // either survived, the next load would not reach the backend.
        loader.evict(b.url("/img/a.png"));
        QVERIFY(loader.cached(b.url("/img/a.png"), 8).isNull());
        QVERIFY(!QFile::exists(loader.cacheFile(b.url("/img/a.png"))));
        // The other address stays cached, so the eviction is not a general clearing.
        QVERIFY(!loader.cached(b.url("/img/b.png"), 8).isNull());
        QVERIFY(!load("/img/a.png").isNull());
        // The second request for the evicted address proves a real download, while b.png stays at
        // its first.
        QCOMPARE(b.countPath("/img/a.png"), 2);
        QCOMPARE(b.countPath("/img/b.png"), 1);
    }

private:
    // Held by pointer so that cleanup() can destroy it after each test, while the application
    // object still exists.
    std::unique_ptr<profiletest::Fixture> fixture;
};

// Supplies a main() that creates the application object before any test runs, which widgets need.
// The .moc include below is required because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestProfileAvatar)
#include "tst_profile_avatar.moc"
