// The scale-down box: where a child goes for each box size, that a scaled child is drawn whole and
// still takes clicks, that its drawing is cached and refreshed when the child changes, and the
// connectivity banner in a window too short for its picture, text and contact button.
#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "components/banners/banners.h"
#include "components/buttons/kit_button.h"
#include "components/kit_text.h"
#include "components/scale_down_box.h"
#include "kit_fixture.h"
#include "support/event_drain.h"

namespace {

// A block of one colour with a fixed natural size.
class ColorBlock : public QWidget {
public:
    ColorBlock(QColor color, QSize natural, QWidget* parent = nullptr) : QWidget(parent), color_(color), natural_(natural) {}
    QSize sizeHint() const override { return natural_; }
    void setColor(QColor color)
    {
        color_ = color;
        update();
    }
    void setNatural(QSize natural)
    {
        natural_ = natural;
        updateGeometry();
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color_); }

private:
    QColor color_;
    QSize natural_;
};

// 200 × 100: a button on the left half and one on the right half.
struct TwoButtons {
    QWidget* root;
    QPushButton* left;
    QPushButton* right;
};

TwoButtons twoButtons()
{
    auto* root = new QWidget;
    root->setFixedSize(200, 100);
    auto* left = new QPushButton(QStringLiteral("L"), root);
    left->setGeometry(0, 0, 100, 100);
    auto* right = new QPushButton(QStringLiteral("R"), root);
    right->setGeometry(100, 0, 100, 100);
    return {root, left, right};
}

// The colours in `area` of `image`.
QSet<QRgb> colorsIn(const QImage& image, const QRect& area)
{
    QSet<QRgb> out;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            out.insert(image.pixel(x, y));
    return out;
}

QImage grabImage(QWidget* w)
{
    QImage image = w->grab().toImage();
    image.setDevicePixelRatio(1);
    return image.scaled(w->size());
}

} // namespace

class TestScaleDownBox : public QObject {
    Q_OBJECT
private slots:
    // Routes closed with a test's window resume their openers from the event loop.
    void cleanup() { testsupport::drainPostedEvents(); }

    void fitTable_data()
    {
        QTest::addColumn<QSize>("natural");
        QTest::addColumn<QSize>("box");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QRectF>("rect");
        QTest::newRow("fits, centred") << QSize(100, 50) << QSize(200, 100) << 1.0 << QRectF(50, 25, 100, 50);
        QTest::newRow("exact") << QSize(100, 50) << QSize(100, 50) << 1.0 << QRectF(0, 0, 100, 50);
        QTest::newRow("too wide") << QSize(200, 100) << QSize(100, 100) << 0.5 << QRectF(0, 25, 100, 50);
        QTest::newRow("too tall") << QSize(100, 200) << QSize(100, 100) << 0.5 << QRectF(25, 0, 50, 100);
        QTest::newRow("both, height decides") << QSize(300, 300) << QSize(150, 100) << 1.0 / 3 << QRectF(25, 0, 100, 100);
        QTest::newRow("never scaled up") << QSize(10, 10) << QSize(1000, 10) << 1.0 << QRectF(495, 0, 10, 10);
        QTest::newRow("empty child") << QSize(0, 0) << QSize(100, 100) << 1.0 << QRectF(50, 50, 0, 0);
        QTest::newRow("no room") << QSize(100, 100) << QSize(0, 50) << 0.0 << QRectF(0, 25, 0, 0);
    }

    void fitTable()
    {
        QFETCH(QSize, natural);
        QFETCH(QSize, box);
        QFETCH(double, scale);
        QFETCH(QRectF, rect);
        const ScaleDownBox::Fit f = ScaleDownBox::fit(natural, box);
        QCOMPARE(f.scale, scale);
        QCOMPARE(f.rect, rect);
    }

    void fittingChildIsAnOrdinaryChild()
    {
        kittest::NavWindow w;
        const TwoButtons b = twoButtons();
        auto* box = new ScaleDownBox(b.root, &w.window);
        QCOMPARE(box->sizeHint(), QSize(200, 100));
        QCOMPARE(box->minimumSizeHint(), QSize(0, 0));
        box->setGeometry(0, 0, 300, 140);
        box->show();
        QVERIFY(!box->isScaled());
        QCOMPARE(b.root->geometry(), QRect(50, 20, 200, 100));
        QVERIFY(!b.root->testAttribute(Qt::WA_TransparentForMouseEvents));
        QSignalSpy right(b.right, &QPushButton::clicked);
        kittest::click(b.right);
        QCOMPARE(right.count(), 1);

        // Made smaller than the child, then large again: scaled, then an ordinary child once more.
        box->resize(100, 100);
        QVERIFY(box->isScaled());
        QVERIFY(b.root->testAttribute(Qt::WA_TransparentForMouseEvents));
        box->resize(200, 100);
        QVERIFY(!box->isScaled());
        QVERIFY(!b.root->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(b.root->geometry(), QRect(0, 0, 200, 100));
    }

    void scaledChildTakesClicksWhereItIsDrawn()
    {
        kittest::NavWindow w;
        const TwoButtons b = twoButtons();
        auto* box = new ScaleDownBox(b.root, &w.window);
        box->setGeometry(0, 0, 100, 100);
        box->show();
        QVERIFY(box->isScaled());
        QCOMPARE(box->scale(), 0.5);
        QCOMPARE(box->contentRect(), QRectF(0, 25, 100, 50));
        QCOMPARE(box->findChild<QPushButton*>(), b.left); // still in the tree

        QSignalSpy left(b.left, &QPushButton::clicked);
        QSignalSpy right(b.right, &QPushButton::clicked);
        kittest::click(box, QPoint(75, 50)); // the right half as drawn
        QCOMPARE(right.count(), 1);
        QCOMPARE(left.count(), 0);
        kittest::click(box, QPoint(25, 50));
        QCOMPARE(left.count(), 1);

        // Outside the drawn child: nothing.
        kittest::click(box, QPoint(50, 10));
        QCOMPARE(left.count() + right.count(), 2);

        // Pressed on the left button, released over the right one: the left one had the press and
        // sees the release outside itself, so neither clicks.
        QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, QPoint(25, 50));
        QVERIFY(b.left->isDown());
        QTest::mouseMove(box, QPoint(75, 50));
        QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, QPoint(75, 50));
        QVERIFY(!b.left->isDown());
        QCOMPARE(left.count(), 1);
        QCOMPARE(right.count(), 1);
    }

    void scaledDrawingIsCachedAndFollowsTheChild()
    {
        kittest::NavWindow w;
        auto* block = new ColorBlock(Qt::red, QSize(200, 100));
        auto* box = new ScaleDownBox(block, &w.window);
        box->setGeometry(0, 0, 100, 100);
        box->show();
        QVERIFY(box->isScaled());
        QVERIFY(testsupport::waitUntil([&] { return box->renderCount() > 0; }));

        const QImage red = grabImage(box);
        QCOMPARE(QColor(red.pixel(50, 50)), QColor(Qt::red)); // inside the drawn rect
        // Above and below it the child, which covers the whole box at its natural size, shows nothing.
        QVERIFY(QColor(red.pixel(50, 10)) != QColor(Qt::red));
        QVERIFY(QColor(red.pixel(50, 80)) != QColor(Qt::red));

        // Nothing changes: no new renderings, however long the window is left alone.
        QApplication::processEvents();
        const int settled = box->renderCount();
        for (int i = 0; i < 10; ++i) {
            QTest::qWait(10);
            QApplication::processEvents();
        }
        QCOMPARE(box->renderCount(), settled);

        // The child repaints with another colour: the box draws it.
        block->setColor(Qt::blue);
        QVERIFY(testsupport::waitUntil([&] { return box->renderCount() > settled; }));
        QCOMPARE(QColor(grabImage(box).pixel(50, 50)), QColor(Qt::blue));

        // The child's natural size changes: the box follows it.
        block->setNatural(QSize(100, 100));
        QVERIFY(testsupport::waitUntil([&] { return !box->isScaled(); }));
        QCOMPARE(box->sizeHint(), QSize(100, 100));
        QCOMPARE(block->geometry(), QRect(0, 0, 100, 100));
    }

    void shortWindowBannerShowsEverythingScaledAndStillClicks()
    {
        kittest::NavWindow w;
        w.window.resize(900, 260);
        auto* banner = new ServerNotReachableBanner(nullptr, &w.window);
        banner->setGeometry(0, 0, 900, 260);
        banner->show();
        auto* layout = banner->findChild<ConnectivityBannerLayout*>();
        QVERIFY(testsupport::waitUntil([&] { return layout->height() > 0 && layout->height() < 260; }));

        const QList<ScaleDownBox*> boxes = layout->findChildren<ScaleDownBox*>();
        QCOMPARE(boxes.size(), 2);
        ScaleDownBox* content = boxes.at(0)->findChild<KitText*>() ? boxes.at(0) : boxes.at(1);
        ScaleDownBox* contact = content == boxes.at(0) ? boxes.at(1) : boxes.at(0);
        QVERIFY(testsupport::waitUntil([&] { return content->isScaled() && contact->isScaled(); }));
        QApplication::processEvents();

        // Each is drawn whole inside its box, and each box lies inside the banner.
        for (ScaleDownBox* box : {content, contact}) {
            QVERIFY(box->scale() > 0 && box->scale() < 1);
            QVERIFY(QRectF(box->rect()).contains(box->contentRect()));
            QVERIFY(layout->rect().contains(QRect(box->mapTo(layout, QPoint()), box->size())));
        }
        // The picture sits at the top of its part, the contact button at the bottom of its part.
        QCOMPARE(content->mapTo(layout, QPoint()).y(), 0);
        QCOMPARE(contact->mapTo(layout, QPoint(0, contact->height())).y(), layout->height() - layout->layout()->contentsMargins().bottom());

        // The headline is drawn, at its scaled place: more than one colour where it stands.
        auto* headline = content->child()->findChild<KitText*>();
        QVERIFY(headline);
        const QRectF inContent(headline->mapTo(content->child(), QPoint()), QSizeF(headline->size()));
        const QRect drawn = content->mapFromContent(inContent).toAlignedRect().translated(content->mapTo(layout, QPoint()));
        QVERIFY(layout->rect().contains(drawn));
        QVERIFY(colorsIn(grabImage(layout), drawn).size() > 1);

        // The contact button, clicked where it is drawn, opens the help page.
        auto* contactButton = qobject_cast<KitButton*>(contact->child());
        QVERIFY(contactButton);
        const QPoint at = contact->mapFromContent(contactButton->buttonRect().center()).toPoint();
        kittest::click(contact, at);
        QVERIFY(testsupport::waitUntil([&] { return w.nav->routes().last()->name() == QStringLiteral("/help"); }));

        // The retry control is not scaled and reacts as before.
        auto* retry = layout->findChild<ConnectivityRetryControl*>();
        auto* retryButton = qobject_cast<KitButton*>(retry->retryButton());
        QSignalSpy pressed(retryButton, &KitButton::pressed);
        kittest::click(retryButton);
        QCOMPARE(pressed.count(), 1);
    }
};

QTEST_MAIN(TestScaleDownBox)
#include "tst_scale_down_box.moc"
