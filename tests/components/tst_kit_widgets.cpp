// The kit's components on real widgets offscreen: snack-bar kinds and text fitting, the slider's
// geometry and drag rules (and out-of-range values), buttons disabled exactly without a callback,
// the dropdown's focus fill, Authorized, the blurred surface's cache, the decorative effects on an
// injected clock, the clip path, the connectivity layout, the icon registry and the deferred sync.
#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>

#include "components/animated_gradient_container.h"
#include "components/app_dropdown.h"
#include "components/authorized.h"
#include "components/banners/banners.h"
#include "components/blur/backdrop_cache.h"
#include "components/blurred_material.h"
#include "components/blurred_sliver_app_bar.h"
#include "components/buttons/app_button.h"
#include "components/buttons/app_long_button.h"
#include "components/buttons/rounded_rect_icon_button.h"
#include "components/buttons/soft_icon_button.h"
#include "components/custom_speed_dial/mark_slider.h"
#include "components/deferred_sync.h"
#include "components/download_card_clipper.h"
#include "components/fitted_text.h"
#include "components/gradient_card.h"
#include "components/icons/app_icon.h"
#include "components/item_list_card.h"
#include "components/smooth_scroll/lazy_list_view.h"
#include "components/sliced_icon_button.h"
#include "components/snack_bar_contents.h"
#include "components/snack_bars.h"
#include "components/tv_noise_box.h"
#include "kit_fixture.h"
#include "navigation/nav_session.h"
#include "support/fake_secure_store.h"
#include "utils/app_theme.h"
#include "utils/shared_prefs.h"

using kittest::click;

namespace kit_widgets_test {

// A widget's own text needs the separate check because findChildren returns descendants, not the
// widget itself. The result is grouped by type, labels first and fitted texts after them, not by
// position on screen. A FittedText passed in as the root adds nothing of its own.
QStringList texts(QWidget* w)
{
    QStringList out;
    if (auto* self = qobject_cast<QLabel*>(w))
        out << self->text();
    for (QLabel* l : w->findChildren<QLabel*>())
        out << l->text();
    for (FittedText* f : w->findChildren<FittedText*>())
        out << f->text();
    return out;
}

// The defaults fit a slider 355 wide: 355 less the 35 handle leaves a 320 track, and a range of 0
// to 10 makes each unit 32 pixels. The tests below work their positions out from these numbers.
FlutterSlider::Settings sliderSettings(double value, Qt::Orientation axis = Qt::Horizontal, bool snap = true)
{
    FlutterSlider::Settings s;
    s.axis = axis;
    s.min = 0;
    s.max = 10;
    s.values = {value};
    s.handleWidth = 35;
    s.handleHeight = 35;
    s.snapWhileDragging = snap;
    return s;
}

// sendEvent delivers straight to the given widget and returns after its handler has run, so a test
// can check the result on the next line. No hit testing takes place, so points outside the widget
// and points over a child reach the widget as well.
void press(QWidget* w, QPointF at)
{
    QMouseEvent e(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
// For a move Qt reports no button as the cause but the left one as held. Handlers that test
// buttons() therefore see a drag and not a hover.
void move(QWidget* w, QPointF at)
{
    QMouseEvent e(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
// The left button is the cause of the event but is no longer in the held set, which is how Qt
// reports the end of a drag.
void release(QWidget* w, QPointF at)
{
    QMouseEvent e(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace kit_widgets_test

using namespace kit_widgets_test;

// Qt Test runs the private slots in the order they are declared, on one object and in one process.
// The theme, the navigator, the session source and the preferences are global, so a test that
// changes one of them has to leave a state the later tests can start from.
class TestKitWidgets : public QObject {
    Q_OBJECT

private slots:
    // The text column holds the expected text. For the success and warning rows it is also what
    // the test passes in, while the other rows check texts that the factories supply themselves.
    void snackBarKinds_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("durationMs");
        QTest::newRow("success") << "success" << "Сохранено" << 4000;
        QTest::newRow("error default") << "error" << "Что-то пошло не так" << 4000;
        QTest::newRow("error empty") << "errorEmpty" << "" << 4000;
        QTest::newRow("warning") << "warning" << "Осторожно" << 4000;
        QTest::newRow("copied") << "copied" << "Скопированно" << 1500;
        QTest::newRow("only for authorized") << "auth" << "Доступно после регистрации" << 1500;
        QTest::newRow("exit") << "exit" << "Еще раз чтобы выйти" << 2000;
        QTest::newRow("favourite") << "fav" << "Добавлено в избранные" << 4000;
        QTest::newRow("favourite dub") << "favDub" << "Озвучка добавлена в избранные" << 4000;
        QTest::newRow("push without title") << "push" << "Новый ответ под комментарием" << 10000;
    }
    // Each data row selects a factory by its kind. The last branch takes whatever kind was not
    // matched before it, so a new row needs its own branch or it is checked as a push
    // notification.
    void snackBarKinds()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(int, durationMs);
        SnackBar bar;
        if (kind == "success")
            bar = SnackBars::success(text);
        else if (kind == "error")
            bar = SnackBars::error();
        else if (kind == "errorEmpty")
            bar = SnackBars::error(QString());
        else if (kind == "warning")
            bar = SnackBars::warning(text);
        else if (kind == "copied")
            bar = SnackBars::copiedToClipboard();
        else if (kind == "auth")
            bar = SnackBars::onlyForAuthorized();
        else if (kind == "exit")
            bar = SnackBars::exit();
        else if (kind == "fav")
            bar = SnackBars::favoriteAdded();
        else if (kind == "favDub")
            bar = SnackBars::favoriteDubAdded();
        else
            bar = SnackBars::appNotification(RemoteNotificationMessage{}, [] {});
        QCOMPARE(bar.durationMs, durationMs);
        // Of the kinds listed here, just the push notification carries an action button.
        QCOMPARE(bar.action.has_value(), kind == "push");
        // The content is built on request. With no parent given, the test owns the widget and has
        // to delete it, which the unique_ptr does.
        std::unique_ptr<QWidget> content(bar.content(nullptr));
        // Comparing the whole list also proves that the text appears once and that no other label
        // comes with it.
        QCOMPARE(texts(content.get()), QStringList{text});
        if (kind == "push") {
            QCOMPARE(bar.action->label, QStringLiteral("Обновить"));
            QCOMPARE(bar.cornerRadius, std::optional<qreal>(16));
            QCOMPARE(bar.elevation, std::optional<qreal>(10));
        }
    }

    // Shows snack bars through the navigator and checks the controllers it hands back. One without
    // an action is not persistent, and one with an action is.
    void snackBarsShowAndLeave()
    {
        kittest::NavWindow w;
        SnackBarController* first = GlobalNavigator::instance().showSnackBar(SnackBars::copiedToClipboard());
        QVERIFY(first);
        QVERIFY(!first->snackBar().persist);
        SnackBarController* push =
            GlobalNavigator::instance().showSnackBar(SnackBars::appNotification(RemoteNotificationMessage{}, [] {}));
        QVERIFY(push->snackBar().persist); // an action keeps it until acted on
        // The same constant shown again is a second snack bar of its own.
        SnackBarController* again = GlobalNavigator::instance().showSnackBar(SnackBars::copiedToClipboard());
        // The test compares addresses here and does not read through the first controller again.
        QVERIFY(again && again != first);
    }

    // Walks through the three outcomes of fitting: the text fits at its own size, it shrinks
    // towards 12 on at most two lines, or it is cut with an ellipsis once 12 is still too large.
    void fittedText()
    {
        // The style is a copy, so setting its size leaves the current theme as it was.
        ThemeTextStyle style = MyTheme::current().bodyTextStyle;
        style.size = 20;
        const FittedTextLayout shortText = FittedText::fit(QStringLiteral("Готово"), style, 300);
        QCOMPARE(shortText.fontSize, 20.0);
        QCOMPARE(shortText.lines.size(), 1);
        QVERIFY(!shortText.elided);
        const QString medium = QStringLiteral("Не удалось сохранить изменения профиля, попробуйте позже ещё раз");
        const FittedTextLayout shrunk = FittedText::fit(medium, style, 260);
        QVERIFY(shrunk.lines.size() <= 2);
        // The strict upper bound proves that shrinking took place, and the lower one that it
        // stopped at the smallest size, 12.
        QVERIFY(shrunk.fontSize < 20 && shrunk.fontSize >= 12);
        QVERIFY(!shrunk.elided);
        // Six copies of the text in 200 pixels are too long even at the smallest size, which
        // forces the ellipsis, U+2026, at the end of the second line.
        const FittedTextLayout cut = FittedText::fit(medium.repeated(6), style, 200);
        QCOMPARE(cut.fontSize, 12.0);
        QCOMPARE(cut.lines.size(), 2);
        QVERIFY(cut.elided);
        QVERIFY(cut.lines.last().endsWith(QChar(0x2026)));
        // A word longer than a line is broken across lines.
        const FittedTextLayout longWord = FittedText::fit(QString(60, QLatin1Char('W')), style, 200);
        QVERIFY(longWord.lines.size() == 2);
    }

    // Fixes the numbers behind a slider 355 wide holding the value 4. The track is 355 - 35 = 320,
    // one unit is 320 / 10 = 32, and the value lies 4 * 32 = 128 along the track. Handle positions
    // are shifted by 5, hence 128 - 5 = 123.
    void sliderGeometry()
    {
        FlutterSlider slider(sliderSettings(4));
        slider.resize(355, 70);
        slider.show();
        QCOMPARE(slider.trackLength(), 320.0);
        QCOMPARE(slider.unit(), 32.0);
        QCOMPARE(slider.handlePosition(), 123.0);
        // The track starts half a handle in, at 35 / 2 = 17.5, so the handle's centre can reach
        // both ends. The active part ends at 17.5 + 128 = 145.5, which is also the handle's
        // centre.
        QCOMPARE(slider.activeTrackRect().left(), 17.5);
        QCOMPARE(slider.activeTrackRect().right(), 145.5);
        QCOMPARE(slider.inactiveTrackRect().left(), 17.5);
        QCOMPARE(slider.inactiveTrackRect().width(), 320.0);
        QCOMPARE(slider.handleRect().center().x(), 17.5 + 4 * 32);
        // The minimum lies at 0 on the track, and the shift of 5 makes that -5.
        QCOMPARE(slider.startHandlePosition(), -5.0);
        // 144 is 4.5 units and 144.32 is 4.51 units, and both convert to 4. The drag in
        // sliderDragRounding reports 5 for the same 4.51, so the step up belongs to the drag
        // handling and not to this conversion.
        QCOMPARE(slider.getValueByPosition(144), 4.0);
        QCOMPARE(slider.getValueByPosition(144.32), 4.0);
    }

    // Drags the handle with snapping on and records the values reported on the way and at the end.
    // It covers the rounding threshold between two steps and the clamping at both ends.
    void sliderDragRounding()
    {
        QList<double> dragging, completed;
        FlutterSlider::Settings s = sliderSettings(0);
        s.onDragging = [&](int, double v, double) { dragging << v; };
        s.onDragCompleted = [&](int index, double v, double) {
            // Dragging the handle itself reports index 1. A failed comparison returns from the
            // lambda alone, so the value is then not recorded and the check of the completed list
            // fails too.
            QCOMPARE(index, 1);
            completed << v;
        };
        FlutterSlider slider(s);
        slider.resize(355, 70);
        slider.show();
        const double y = 35;
        const QPointF grab = slider.handleTouchRect().center();
        press(&slider, grab);
        // The distance from the handle's position to the point where it was grabbed. Adding it to
        // each target keeps the pointer positions right wherever the touch area's centre lies.
        const double offset = grab.x() - slider.handlePosition();
        // __axisPosTmp = pointer − offset + 5; at 4.5 units it stays 4, at 4.51 it goes to 5.
        move(&slider, QPointF(4.5 * 32 - 5 + offset, y));
        QCOMPARE(dragging.last(), 4.0);
        move(&slider, QPointF(4.51 * 32 - 5 + offset, y));
        QCOMPARE(dragging.last(), 5.0);
        QCOMPARE(slider.handlePosition(), slider.getPositionByValue(5)); // snap mode
        // 400 lies outside the 355 wide widget, as it does when a real drag leaves the slider with
        // the button held. The value stops at the maximum.
        move(&slider, QPointF(400, y)); // past the end
        QCOMPARE(dragging.last(), 10.0);
        move(&slider, QPointF(-50, y)); // before the start
        QCOMPARE(dragging.last(), 0.0);
        QCOMPARE(slider.handlePosition(), slider.startHandlePosition());
        release(&slider, QPointF(-50, y));
        // One release gives one completion, carrying the clamped value and not the raw pointer
        // position.
        QCOMPARE(completed, QList<double>{0.0});
        // With snapping on, every value reported during the drag has to be a whole step, including
        // those from the clamped moves.
        for (double v : dragging)
            QCOMPARE(v, std::round(v));
    }

    // Without snapping, a handle pulled past the maximum rests one pixel beyond its last position
    // while held. With the numbers of sliderGeometry that is 10 * 32 - 5 + 1 = 316, and the
    // release brings it back to 315.
    void sliderSmoothModeRestsPastTheEnd()
    {
        FlutterSlider slider(sliderSettings(2, Qt::Horizontal, false));
        slider.resize(355, 70);
        slider.show();
        const QPointF grab = slider.handleTouchRect().center();
        press(&slider, grab);
        move(&slider, QPointF(500, 35));
        QCOMPARE(slider.handlePosition(), slider.getPositionByValue(10) + 1);
        release(&slider, QPointF(500, 35));
        QCOMPARE(slider.handlePosition(), slider.getPositionByValue(10));
    }

    // On the vertical axis the handle's height takes the place of its width: 220 - 50 = 170 of
    // track. Moving down by the full 170 from the minimum reaches 10, so the value grows with y.
    void sliderVerticalGrowsDownwards()
    {
        QList<double> dragging;
        FlutterSlider::Settings s = sliderSettings(0, Qt::Vertical);
        s.handleHeight = 50;
        s.onDragging = [&](int, double v, double) { dragging << v; };
        FlutterSlider slider(s);
        slider.resize(35, 220);
        slider.show();
        QCOMPARE(slider.trackLength(), 170.0);
        const QPointF grab = slider.handleTouchRect().center();
        press(&slider, grab);
        move(&slider, grab + QPointF(0, 170));
        QCOMPARE(dragging.last(), 10.0);
    }

    // Checks presses that land on the track and not on the handle. Whether a completion is
    // reported, and with which index, depends on where the press falls relative to the two ends of
    // the active part.
    void sliderTrackPressRules()
    {
        int completedCalls = 0;
        QList<int> completedIndexes;
        int draggingCalls = 0;
        FlutterSlider::Settings s = sliderSettings(0);
        s.onDragging = [&](int, double, double) { ++draggingCalls; };
        s.onDragCompleted = [&](int index, double, double) {
            ++completedCalls;
            completedIndexes << index;
        };
        FlutterSlider slider(s);
        slider.resize(355, 70);
        slider.show();
        // At the minimum, a track press beyond the handle's centre then a drag: dragging, no completion.
        press(&slider, QPointF(200, 5));
        move(&slider, QPointF(210, 5));
        release(&slider, QPointF(210, 5));
        QVERIFY(draggingCalls > 0);
        QCOMPARE(completedCalls, 0);
        // A plain tap on the track between the minimum and the handle reports the unchanged value.
        s.values = {5};
        // The settings still hold both callbacks, so the counters go on from the first gesture.
        // The handle's centre moves to 17.5 + 5 * 32 = 177.5.
        slider.updateSettings(s);
        const double before = slider.handlePosition();
        // A press at 60 is 42.5 from the start at 17.5 and 117.5 from the handle at 177.5, so the
        // start is nearer and index 0 is expected.
        press(&slider, QPointF(60, 5));
        QVERIFY(slider.growthScale() >= 1.0);
        release(&slider, QPointF(60, 5));
        QCOMPARE(slider.handlePosition(), before);
        QCOMPARE(completedIndexes, QList<int>{0}); // nearest to the start handle
    }

    // Values outside the range are accepted without failing, reported in the log and clamped for
    // display.
    void sliderOutOfRangeValues()
    {
        // Below the minimum: refused with a log line and shown as the minimum.
        QTest::ignoreMessage(QtWarningMsg, "Lower value should be greater than min (-3 < 0); the minimum is shown");
        FlutterSlider slider(sliderSettings(-3));
        slider.resize(355, 70);
        slider.show();
        QCOMPARE(slider.displayedValue(), 0.0);
        // Above the maximum (backend data): logged and shown as the maximum, the handle on the track.
        QTest::ignoreMessage(QtWarningMsg, "slider value 12 above max 10; the maximum is shown");
        slider.updateSettings(sliderSettings(12));
        QCOMPARE(slider.displayedValue(), 10.0);
        QCOMPARE(slider.handlePosition(), slider.getPositionByValue(10));
    }

    void sliderCircleHandleInTallBox()
    {
        // The vertical mark slider's handle box is 35 × 50: its circle is 35 across, centred, not an
        // ellipse filling the box.
        AppTheme::defaultTheme().apply();
        MarkSliderVertical vertical(0, {}, {});
        vertical.resize(35, 220);
        vertical.show();
        QImage img(vertical.size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        vertical.render(&img);
        const QRectF handle = vertical.slider()->handleRect();
        QCOMPARE(handle.size(), QSizeF(35, 50));
        const QColor button = MyTheme::current().buttonColor;
        // Each channel may differ by up to 5, which leaves room for rounding in the drawing.
        const auto isButton = [&](QPointF at) {
            const QColor c = img.pixelColor(at.toPoint());
            return std::abs(c.red() - button.red()) < 6 && std::abs(c.green() - button.green()) < 6
                   && std::abs(c.blue() - button.blue()) < 6 && c.alpha() > 240;
        };
        // The circle's radius is 17.5. A point 15 below the centre is inside it, while a point 3
        // from the top edge of the box is 25 - 3 = 22 from the centre and outside. An ellipse
        // filling the 35 by 50 box would cover that second point, so the pair tells the two shapes
        // apart.
        QVERIFY(isButton(QPointF(handle.center().x(), handle.center().y() + 15)));
        QVERIFY(!isButton(QPointF(handle.center().x() - 2, handle.top() + 3)));
        QVERIFY(!isButton(QPointF(handle.center().x() - 2, handle.bottom() - 3)));
    }

    // Checks the wrappers that set up the slider: a missing mark is shown as 0, the handle follows
    // the box, and the track colour follows the theme.
    void markSliders()
    {
        MarkSlider none(std::nullopt, {}, {});
        none.resize(355, 70);
        QCOMPARE(none.slider()->displayedValue(), 0.0);
        QCOMPARE(none.slider()->settings().handleWidth, 35.0);
        QWidget holder;
        auto* vertical = new MarkSliderVertical(3, {}, {}, &holder);
        QCOMPARE(vertical->sizeHint(), QSize(35, 220));
        // Shown before the resize because Qt holds back resize events for hidden widgets, and the
        // handle's width is worked out from the new size.
        holder.show();
        vertical->resize(60, 300);
        // The handle takes the full width of the box, 60 here, while its height stays 50 whatever
        // the height of the slider.
        QCOMPARE(vertical->slider()->settings().handleWidth, 60.0);
        QCOMPARE(vertical->slider()->settings().handleHeight, 50.0);
        AppTheme::tarnBlackTheme().apply();
        // Setting the same value again has to pick up the new theme. The idle track uses the panel
        // colour under the first theme and the background colour under the default one, which also
        // stays applied for the tests that follow.
        vertical->setValue(3);
        QCOMPARE(vertical->slider()->settings().trackBar.inactiveDecoration->color, MyTheme::current().panelColor);
        AppTheme::defaultTheme().apply();
        vertical->setValue(3);
        QCOMPARE(vertical->slider()->settings().trackBar.inactiveDecoration->color, MyTheme::current().backgroundColor);
    }

    // Having a callback is what enables a button. The test adds and removes it at run time and
    // checks that both the look and the reaction to clicks change with it.
    void buttonsDisabledExactlyWithoutCallback()
    {
        kittest::NavWindow w;
        int presses = 0;
        auto* button = new AppButton(new QLabel(QStringLiteral("Ок")), {}, &w.window);
        button->move(10, 10);
        button->show();
        // Without a callback the fill keeps 40 percent of its opacity. The tolerance is there
        // because QColor stores alpha in limited steps.
        QVERIFY(std::abs(button->drawnFillColor().alphaF() - MyTheme::current().buttonColor.alphaF() * 0.4) < 0.01);
        click(button);
        button->setOnPressed([&] { ++presses; });
        QCOMPARE(button->drawnFillColor(), MyTheme::current().buttonColor);
        click(button);
        QCOMPARE(presses, 1);
        button->setOnPressed({});
        click(button);
        QCOMPARE(presses, 1);
        // A selected toggle keeps its highlight and ignores taps.
        auto* toggle = new RoundedRectIconButton(AppIcons::star(), true, [&] { ++presses; }, &w.window);
        toggle->show();
        QCOMPARE(toggle->drawnFillColor(), MyTheme::current().accentColor);
        click(toggle);
        QCOMPARE(presses, 1);
        // Deselecting makes the toggle react again. The callback is passed along with the new
        // state.
        toggle->setSelected(false, [&] { ++presses; });
        click(toggle);
        QCOMPARE(presses, 2);
        // A width of 1200 gives content 768 wide, while 400 is used in full.
        QCOMPARE(AppLongButton::contentWidth(1200), 768);
        QCOMPARE(AppLongButton::contentWidth(400), 400);
        // An icon that is not registered takes no space.
        AppIcon nothing(AppIcons::bold(0x1234));
        QCOMPARE(nothing.sizeHint(), QSize(0, 0));
    }

    // Follows the focus fill in and out on a manual clock. Window activation and the loss of focus
    // still need the real event loop, hence the two waits.
    void dropdownFocusFill()
    {
        // Declared before the widgets so that they are built while the manual clock is in place
        // and, as locals go in reverse order, are gone before it is removed.
        ScopedManualClock clock;
        QWidget window;
        QVariant chosen;
        auto* dropdown = new CustomDropdown({{1, QStringLiteral("720p")}, {2, QStringLiteral("1080p")}}, 1,
                                            [&](const QVariant& v) { chosen = v; }, 48, 240, &window);
        window.resize(300, 100);
        window.show();
        window.activateWindow();
        // Qt gives keyboard focus to a widget in the active window, so the focus checks below have
        // to wait for activation.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        dropdown->comboBox()->setFocus();
        QVERIFY(dropdown->isFocused());
        clock->advance(60);
        QVERIFY(dropdown->focusFill() > 0.2 && dropdown->focusFill() < 0.8); // fading in over 120 ms
        clock->advance(80); // one frame late at most
        QCOMPARE(dropdown->focusFill(), 1.0);
        // Choosing an item reports it, then takes the focus away: the fill fades back out.
        emit dropdown->comboBox()->activated(1);
        QCOMPARE(chosen, QVariant(2));
        QVERIFY(testsupport::waitUntil([&] { return !dropdown->isFocused(); }));
        // 140 covers the 120 ms fade and a late frame, as it did on the way in.
        clock->advance(140);
        QCOMPARE(dropdown->focusFill(), 0.0);
    }

    void dropdownCallbackMayDeleteTheDropdown()
    {
        // A screen rebuilt by the choice deletes the dropdown inside its callback.
        QWidget window;
        // The callback captures this pointer by reference and reads it when it is called, by which
        // time it has been assigned. It turns null on deletion, which the check below relies on.
        QPointer<CustomDropdown> dropdown;
        QVariant chosen;
        dropdown = new CustomDropdown({{1, QStringLiteral("720p")}, {2, QStringLiteral("1080p")}}, 1,
                                      [&](const QVariant& v) {
                                          chosen = v;
                                          delete dropdown.data();
                                      },
                                      48, 240, &window);
        window.show();
        emit dropdown->comboBox()->activated(1);
        QCOMPARE(chosen, QVariant(2));
        QVERIFY(dropdown.isNull());
        QCoreApplication::processEvents(); // the deferred focus step must not touch the deleted dropdown
    }

    // Tells a tap from a long press by the time on the manual clock. A press and release with no
    // time between them is a tap.
    void itemListCardTapAndLongPress()
    {
        ScopedManualClock clock;
        int taps = 0, longPresses = 0;
        auto* trailing = new AppIcon(AppIcons::chevronRight(), 24);
        ItemListCard card(new QLabel(QStringLiteral("Строка")), [&] { ++taps; }, [&] { ++longPresses; }, trailing);
        card.resize(300, ItemListCard::kHeight);
        card.show();
        const QPointF content(40, 30);
        press(&card, content);
        release(&card, content);
        QCOMPARE(taps, 1);
        // Held for 500 ms: the long press fires while still held, and the release taps nothing.
        press(&card, content);
        // Stopping at 499 and adding 1 pins the threshold to exactly 500 ms.
        clock->advance(499);
        QCOMPARE(longPresses, 0);
        clock->advance(1);
        QCOMPARE(longPresses, 1);
        release(&card, content);
        QCOMPARE(taps, 1);
        // The trailing widget is outside the tappable area.
        const QPointF onTrailing = QRectF(trailing->geometry()).center();
        // The events go straight to the card and not to the trailing widget, so the card itself
        // has to refuse them by their position.
        press(&card, onTrailing);
        release(&card, onTrailing);
        QCOMPARE(taps, 1);
    }

    // A valid entry could still draw a blank picture, so each icon is rendered as well and
    // searched for one pixel that is not fully transparent. The loops stop at the first hit.
    void everyRegisteredIconDraws()
    {
        for (const AppIconData& icon : AppIcons::all()) {
            QVERIFY2(icon.isValid(), qPrintable(icon.name + QString::number(icon.codePoint, 16)));
            const QImage img = AppIcons::pixmap(icon, 24, Qt::red).toImage();
            bool painted = false;
            for (int y = 0; y < img.height() && !painted; ++y)
                for (int x = 0; x < img.width() && !painted; ++x)
                    painted = qAlpha(img.pixel(x, y)) > 0;
            QVERIFY2(painted, qPrintable(icon.resourcePath()));
        }
        QVERIFY(AppIcons::material(QStringLiteral("nav/home-bold")).isValid()); // the shells' drawings
    }

    void authorizedStates()
    {
        Authorized::Session session;
        // The source returns the local session, so the test changes what Authorized sees by
        // editing that variable. A change takes effect with notifySessionChanged, which has the
        // existing widgets read the source again.
        Authorized::setSessionSource([&] { return session; });
        // The source refers to a local variable and must not outlive the test. The guard also
        // resets it when a failed check returns early, and authorizedReadsTheStoredUser depends on
        // the reset to reach the stored user.
        auto guard = qScopeGuard([] { Authorized::setSessionSource({}); });
        auto labelled = [](const char* t) { return [t]() -> QWidget* { return new QLabel(QString::fromUtf8(t)); }; };
        Authorized both(labelled("in"), labelled("out"));
        QCOMPARE(static_cast<QLabel*>(both.current())->text(), QStringLiteral("out"));
        User user;
        user.userId = 5;
        user.name = QStringLiteral("Кира");
        session.user = user;
        session.isLoggingOut = true;
        NavSession::instance().notifySessionChanged();
        QVERIFY(!both.showsSignedIn()); // logging out counts as signed out
        session.isLoggingOut = false;
        NavSession::instance().notifySessionChanged();
        QCOMPARE(static_cast<QLabel*>(both.current())->text(), QStringLiteral("in"));
        // The third argument builds its content from the user and is used here in place of a fixed
        // signed-in child.
        Authorized built({}, {}, [](const User& u) -> QWidget* { return new QLabel(u.name); });
        QCOMPARE(static_cast<QLabel*>(built.current())->text(), QStringLiteral("Кира"));
        // The same account with a new nickname: the built content follows the user.
        session.user->name = QStringLiteral("Кира Н.");
        NavSession::instance().notifySessionChanged();
        QCOMPARE(static_cast<QLabel*>(built.current())->text(), QStringLiteral("Кира Н."));
        Authorized empty({}, {});
        // With no content for either state there is no current widget. It is checked here while
        // signed in and again below after signing out.
        QVERIFY(!empty.current());
        session.user.reset();
        NavSession::instance().notifySessionChanged();
        QVERIFY(!empty.current());
        // No signed-out content was given, so the content built for the user has to disappear with
        // the user.
        QVERIFY(!built.current());
    }

    // With no session source set, Authorized reads the user from the preferences. The test stores
    // one and checks the state before and after.
    void authorizedReadsTheStoredUser()
    {
        testsupport::TempDir dir;
        testsupport::FakeSecureStore secure;
        auto storage = secure.storage();
        SharedPrefs::setInstance(std::make_unique<SharedPrefs>(*storage, dir.path()));
        // waitFor runs the event loop until the coroutine has finished. The preferences have to be
        // loaded before the session is read.
        QCoro::waitFor(SharedPrefs::instance().init());
        QVERIFY(!Authorized::session().signedIn());
        User u;
        u.userId = 9;
        u.name = QStringLiteral("Ира");
        u.token = QStringLiteral("t");
        u.refreshToken = QStringLiteral("r");
        u.tokenCreated = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
        QCoro::waitFor(SharedPrefs::instance().setAuthUser(u));
        QVERIFY(Authorized::session().signedIn());
        // The instance was set up with the local store and directory, so it is dropped while both
        // still exist.
        SharedPrefs::setInstance(nullptr);
    }

    // The bar covers the top 56 pixels of a scrolling list. Its blurred background is cached, and
    // the blur count shows whether a repaint reused it or a change behind the bar renewed it.
    void blurOncePerChange()
    {
        ScopedManualClock clock;
        QWidget window;
        window.resize(400, 400);
        SmoothScrollController controller;
        auto* list = new LazyListView(&controller, Qt::Vertical, &window);
        list->setGeometry(0, 0, 400, 400);
        list->setItemExtent(40);
        list->setItemBuilder([](int i) { return new QLabel(QStringLiteral("Row %1").arg(i)); });
        list->setItemCount(100);
        auto* bar = new BlurredMaterial(new QLabel(QStringLiteral("Bar")), 12.0, 0.75, 7, &window);
        bar->setGeometry(0, 0, 400, 56);
        window.show();
        // Showing the window may take more than one blur, so the test waits for a settled state
        // and counts from there.
        QVERIFY(testsupport::waitUntil([&] { return bar->backdrop()->blurCount() >= 1 && !bar->backdrop()->isDirty(); }));
        const int after = bar->backdrop()->blurCount();
        for (int i = 0; i < 5; ++i) {
            bar->repaint(); // repaints alone reuse the cached blur
            QApplication::processEvents();
        }
        QCOMPARE(bar->backdrop()->blurCount(), after);
        // 120 is three rows of 40, so other labels come to lie behind the bar. The wait is for
        // exactly one more blur.
        list->position()->jumpTo(120); // what lies behind changed
        QVERIFY(testsupport::waitUntil([&] { return bar->backdrop()->blurCount() == after + 1; }));
        QVERIFY(!bar->backdrop()->image().isNull());
        // The tint is the background colour with its opacity multiplied by the 0.75 given to the
        // constructor.
        QVERIFY(std::abs(bar->tintColor().alphaF() - MyTheme::current().backgroundColor.alphaF() * 0.75) < 0.01);
    }

    // The bar counts as fully collapsed at a height of 56. The half at 81 shows that the fraction
    // is not spread evenly over 56 to 200, where the middle would be 128.
    void sliverAppBarFraction()
    {
        QCOMPARE(BlurredSliverAppBar::collapseFraction(200), 0.0);
        QCOMPARE(BlurredSliverAppBar::collapseFraction(56), 1.0);
        QCOMPARE(BlurredSliverAppBar::collapseFraction(81), 0.5);
    }

    // Checks when noise frames are made and what they contain, then how the box's shadow behaves
    // once the box has a parent.
    void tvNoise()
    {
        ScopedManualClock clock;
        TvNoiseBox idle(false);
        clock->advance(1000);
        QVERIFY(idle.image().isNull());
        QCOMPARE(idle.frames(), 0);
        // Activation starts the interval afresh: nothing at 99 ms, the first frame at 100 ms,
        // whatever time passed while idle.
        idle.setActive(true);
        clock->advance(99);
        QCOMPARE(idle.frames(), 0);
        clock->advance(1);
        QCOMPARE(idle.frames(), 1);
        QCOMPARE(idle.gridWidth(), 19);
        QCOMPARE(idle.gridHeight(), 13);
        const QImage img = idle.image();
        // The image has one pixel for each cell of the noise grid.
        QCOMPARE(img.size(), QSize(19, 13));
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                QCOMPARE(c.red(), c.green());
                QCOMPARE(c.green(), c.blue());
                // The noise is opaque grey, with equal channels kept between 32 and 223, so it
                // reaches neither black nor white.
                QVERIFY(c.red() >= 32 && c.red() <= 223);
                QCOMPARE(c.alpha(), 255);
            }
        idle.setActive(false);
        // 500 ms would be enough for five frames if the box were still running.
        clock->advance(500);
        QCOMPARE(idle.frames(), 1);
        QCOMPARE(idle.image(), img); // the last frame stays

        // In a parent: the frame's shadow lies under the box, around it, and follows it; border and
        // shadow reach a new intensity 120 ms (and at most a frame) after the tick.
        QWidget parent;
        parent.resize(400, 300);
        auto* box = new TvNoiseBox(true, &parent);
        box->move(100, 80);
        parent.show();
        QWidget* shadow = box->shadowWidget();
        QVERIFY(shadow && shadow->parentWidget() == &parent && shadow->isVisible());
        // The shadow has to reach at least 16 pixels beyond the box on each side.
        QVERIFY(shadow->geometry().contains(box->geometry().adjusted(-16, -16, 16, 16)));
        // Among sibling widgets, Qt draws those later in the child list on top.
        QVERIFY(parent.children().indexOf(shadow) < parent.children().indexOf(box)); // stacked below
        QCOMPARE(box->frameIntensity(), 0.0);
        clock->advance(100); // the first tick
        // intensity is the target set by the tick, and frameIntensity is the drawn value that
        // moves towards it over 120 ms.
        const double drawn = box->intensity();
        clock->advance(60);
        // Halfway through, the drawn value has to lie between 0 and the target. A target close to
        // 0 leaves no room between them, so that case is let through.
        QVERIFY(drawn < 0.01 || (box->frameIntensity() > 0 && box->frameIntensity() < drawn));
        // Stopped before the next tick, which would set a new target. The fade already under way
        // still has to finish: 60 + 100 = 160 ms is more than the 120 it needs.
        box->setActive(false);
        clock->advance(100);
        QCOMPARE(box->frameIntensity(), drawn);
        box->move(20, 30);
        QCOMPARE(shadow->geometry().center(), box->geometry().center());
        delete box;
        // The shadow is a child of the parent and not of the box, so deleting the box has to
        // remove it explicitly. Only the address is compared here.
        QVERIFY(!parent.findChildren<QWidget*>().contains(shadow));
    }

    // The placeholder moves from base-highlight-base to the reverse in 2000 ms and back in another
    // 2000, so a full cycle takes 4000. The checks fall on the turning points, where the colours
    // are pure.
    void gradientPlaceholderSwaps()
    {
        ScopedManualClock clock;
        const MyTheme& theme = MyTheme::current();
        AnimatedGradientContainer bar(theme, 20);
        const QList<QColor> aba{theme.shimmerBaseColor, theme.shimmerHighlightColor, theme.shimmerBaseColor};
        const QList<QColor> bab{theme.shimmerHighlightColor, theme.shimmerBaseColor, theme.shimmerHighlightColor};
        QCOMPARE(bar.currentGradient().colors, aba);
        clock->advance(2000);
        QCOMPARE(bar.currentGradient().colors, bab);
        clock->advance(2000);
        QCOMPARE(bar.currentGradient().colors, aba);
    }

    void slicedButton()
    {
        ScopedManualClock clock;
        const MyTheme& theme = MyTheme::current();
        const QPainterPath path = SlicedIconButton::path(QSizeF(70, 58));
        // Points expected in the outline of a 70 by 58 button. The right side runs from 58 near
        // the bottom to 65 near the top, which gives the slanted edge.
        for (const QPointF p : {QPointF(0, 46), QPointF(12, 58), QPointF(50, 58), QPointF(58, 50), QPointF(65, 6),
                                QPointF(61, 0), QPointF(12, 0)}) {
            bool found = false;
            // The path's elements include the control points of curves, so the search proves that
            // a point is present but not its order or role.
            for (int i = 0; i < path.elementCount(); ++i)
                found = found || QPointF(path.elementAt(i)) == p;
            QVERIFY2(found, qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
        }
        SlicedIconButton button(AppIcons::playRounded(), true);
        QCOMPARE(button.plateColor(), theme.accentColor);
        button.setSelected(false);
        // The colours change gradually after deselection, so the clock moves on before the final
        // ones are compared.
        clock->advance(260);
        QCOMPARE(button.plateColor(), theme.buttonColor);
        QCOMPARE(button.iconColor(), theme.foregroundColor);
    }

    void downloadClip()
    {
        // An area too small in either direction gives an empty path, here 3 against a parameter of
        // 10.
        QVERIFY(DownloadCardClipper(10).getClip(QSizeF(3, 40)).isEmpty());
        QVERIFY(DownloadCardClipper(10).getClip(QSizeF(40, 3)).isEmpty());
        const QPainterPath clip = DownloadCardClipper(10).getClip(QSizeF(200, 60));
        QVERIFY(clip.contains(QPointF(100, 30)));
        QVERIFY(!clip.contains(QPointF(199, 58))); // the slanted right end
        // The comparison is by value: a different parameter asks for a new clip, while two
        // separate clippers with the same one do not.
        QVERIFY(DownloadCardClipper(12).shouldReclip(DownloadCardClipper(10)));
        QVERIFY(!DownloadCardClipper(10).shouldReclip(DownloadCardClipper(10)));
    }

    // The border is four times as thick under the first theme as under the default, which is
    // applied last and stays for the following tests.
    void gradientCardBorder()
    {
        AppTheme::tarnBlackTheme().apply();
        QCOMPARE(GradientCard::borderWidth(), 2.0);
        AppTheme::defaultTheme().apply();
        QCOMPARE(GradientCard::borderWidth(), 0.5);
    }

    // The content gets the height less 56, and less the bottom bar if there is one: 700 - 56 =
    // 644, then 644 - 60 = 584. For a height of 40 the result would be negative and is held at 0.
    // The bottom padding is 10, plus the same 60 with a bar.
    void connectivityLayoutHeights()
    {
        QCOMPARE(ConnectivityBannerLayout::heightFor(700, false, 60), 644.0);
        QCOMPARE(ConnectivityBannerLayout::heightFor(700, true, 60), 584.0);
        QCOMPARE(ConnectivityBannerLayout::heightFor(40, false, 60), 0.0);
        QCOMPARE(ConnectivityBannerLayout::bottomPaddingFor(false, 60), 10.0);
        QCOMPARE(ConnectivityBannerLayout::bottomPaddingFor(true, 60), 70.0);
        kittest::NavWindow w;
        auto* banner = new ServerNotReachableBanner(nullptr, &w.window);
        banner->setGeometry(0, 0, 900, 700);
        banner->show();
        auto* layout = banner->findChild<ConnectivityBannerLayout*>();
        const GlobalNavigator& nav = GlobalNavigator::instance();
        // The expected height uses the navigator's current bottom bar, as the test does not set
        // one itself. The cast drops any fraction, since widget heights are whole pixels.
        const int expected = int(ConnectivityBannerLayout::heightFor(700, nav.hasBottomBar(), nav.bottomBarHeight()));
        QVERIFY(testsupport::waitUntil([&] { return layout->height() == expected; }));
        auto* retry = banner->findChild<ConnectivityRetryControl*>();
        QVERIFY(retry && !retry->showsProgress());
    }

    // Requests made during one turn of the event loop run the sync once, in the next turn; a sync
    // still queued when its owner goes is dropped.
    void deferredSyncFoldsRequestsAndGoesWithItsOwner()
    {
        int runs = 0;
        // The owner holds the sync as a member, so deleting the owner destroys the sync with it.
        // The lambda copies the pointer to the counter, which lives in the test and outlasts the
        // owner.
        struct Owner : QWidget {
            explicit Owner(int* runs) : sync(this, [runs] { ++*runs; }) {}
            DeferredSync sync;
        };
        auto* owner = new Owner(&runs);
        owner->sync.request();
        owner->sync.request();
        // A request queues the work and does not run it on the spot.
        QCOMPARE(runs, 0);
        QVERIFY(owner->sync.isQueued());
        QCoreApplication::processEvents();
        QCOMPARE(runs, 1);
        QVERIFY(!owner->sync.isQueued());
        // After a run the sync can be queued again, so folding applies to requests made before the
        // run.
        owner->sync.request();
        QCoreApplication::processEvents();
        QCOMPARE(runs, 2);
        owner->sync.request();
        delete owner;
        // Gives a leftover run the chance to happen. If the queued call survived its owner, the
        // count would become 3.
        QCoreApplication::processEvents();
        QCOMPARE(runs, 2);
    }
};

// Creates the application object that widgets need and runs the tests. The moc output is included
// below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestKitWidgets)
#include "tst_kit_widgets.moc"
