// velmora-test: xvfb
// The franchise page in a real window, in the dark (default) and the light theme, at 1280 × 720
// and 400 × 800: a small franchise (8 titles, extra links shown) and a large one (400 titles).
// With VELMORA_SCREENSHOT_DIR set the pictures are saved as franchise_<size>_<theme>_<w>x<h>.png.
//
// Each shot is also checked: the app bar's close button, the title, the summary, the legend and
// the recenter button lie inside the window without overlapping, the current title's card is at
// the centre of the graph, and the globe's gradient starts from the surface colour at its
// (−0.3R, −0.35R) point.
#include <QJsonArray>
#include <QLabel>
#include <QVBoxLayout>

#include "anime_description_page/franchise/providers/franchise_provider.h"
#include "anime_description_page/franchise/providers/franchise_provider_riverpod.h"
#include "anime_description_page/franchise/screens/franchise_fullscreen_page.h"
#include "anime_description_page/franchise/widgets/franchise_graph_view.h"
#include "anime_description_page/franchise/widgets/franchise_legend.h"
#include "components/buttons/kit_icon_button.h"
#include "franchise_fixture.h"
#include "support/screenshot_checks.h"
#include "support/task_runner.h"
#include "title_page/title_page_fixture.h"
#include "utils/my_theme.h"

using namespace franchise_fixture;

namespace tst_franchise_screenshots_detail {

QJsonObject titleNode(qint64 id, int year, const QList<std::pair<QJsonValue, QJsonObject>>& related = {})
{
    return node(testsupport::titleJson(id, QStringLiteral("Франшиза часть %1").arg(id), {},
                                       QStringLiteral("%1-04-01T00:00:00").arg(year)),
                related);
}

// 1 (the root, current) with a sequel line 2 → 3 → 4, side stories 5 and 6, a summary 7 under 2
// and an alternative 8 under 3; 6 and 8 list titles that stand elsewhere (links).
QByteArray smallFranchise()
{
    const QJsonObject json = answer(titleNode(
        1, 2006,
        {{2, titleNode(2, 2009, {{2, titleNode(3, 2012, {{2, titleNode(4, 2016)}, {4, titleNode(8, 2014, {{9, titleNode(2, 2009)}})}})},
                                 {7, titleNode(7, 2010)}})},
         {5, titleNode(5, 2007)},
         {5, titleNode(6, 2008, {{3, titleNode(4, 2016)}})}}),
        QStringLiteral("Большая франшиза"));
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

// 400 titles: ten sequel lines of 40 below the root, with side stories along them.
QByteArray largeFranchise()
{
    QList<std::pair<QJsonValue, QJsonObject>> lines;
    qint64 next = 2;
    for (int line = 0; line < 10; ++line) {
        QJsonObject tail;
        QList<qint64> ids;
        for (int i = 0; i < 20; ++i)
            ids.append(next++);
        for (int i = int(ids.size()) - 1; i >= 0; --i) {
            QList<std::pair<QJsonValue, QJsonObject>> rel;
            if (!tail.isEmpty())
                rel.append({2, tail});
            rel.append({5, titleNode(next++, 2000 + i)});
            tail = titleNode(ids.at(i), 2000 + i, rel);
        }
        lines.append({line == 0 ? QJsonValue(2) : QJsonValue(3 + line % 6), tail});
    }
    return QJsonDocument(answer(titleNode(1, 1999, lines), QStringLiteral("Очень длинная франшиза с огромным числом тайтлов")))
        .toJson(QJsonDocument::Compact);
}

double colorDistance(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

} // namespace tst_franchise_screenshots_detail
using namespace tst_franchise_screenshots_detail;

class TestFranchiseScreenshots : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { AppTheme::defaultTheme().apply(); }

    void pages_data()
    {
        QTest::addColumn<int>("themeId");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("large");
        for (const bool large : {false, true})
            for (const auto& [id, name] : {std::pair{0, "dark"}, std::pair{1, "light"}})
                for (const QSize size : {QSize(1280, 720), QSize(400, 800)})
                    QTest::newRow(qPrintable(QStringLiteral("%1 %2 %3x%4")
                                                 .arg(large ? QStringLiteral("large") : QStringLiteral("small"),
                                                      QLatin1String(name))
                                                 .arg(size.width())
                                                 .arg(size.height())))
                        << id << size << large;
    }
    void pages()
    {
        QFETCH(int, themeId);
        QFETCH(QSize, size);
        QFETCH(bool, large);
        const QString suffix = screenshots::applyRowTheme(themeId, size);
        title_page_test::Fixture f;
        f.backend->setAnswer(QStringLiteral("GetFranchise"),
                             testsupport::FakeAnswer::json(large ? largeFranchise() : smallFranchise()));
        FranchiseProvider holder(1);
        QVERIFY(testsupport::run(holder.load()));
        QVERIFY(holder.hasData());
        QCOMPARE(holder.nodeCount(), large ? 400 : 8);
        if (!large)
            holder.toggleLinks();

        QWidget window;
        window.setWindowTitle(QStringLiteral("V E L M O R A"));
        FranchiseProviderRiverpod::attach(&window, &holder);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto* page = new FranchiseFullscreenPage({}, size.width() < 768, &window);
        column->addWidget(page);
        window.resize(size);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(testsupport::waitUntil([&] { return page->graphView()->width() > 0 && page->legend()->height() > 0; }));
        QCoreApplication::processEvents();
        const QImage image = window.grab().toImage();
        screenshots::save(image, QStringLiteral("franchise_%1_%2").arg(large ? QStringLiteral("large") : QStringLiteral("small"), suffix));
        QCOMPARE(image.size() / image.devicePixelRatio(), size);

        QString why;
        QVERIFY2(screenshots::laidOut(&window,
                                      {page->closeButton(), page->titleLabel(), page->summaryLabel(), page->legend(),
                                       page->recenterButton()},
                                      &why),
                 qPrintable(why));
        QCOMPARE(page->summaryLabel()->text(),
                 large ? QStringLiteral("400 тайтлов · 1999–2019") : QStringLiteral("8 тайтлов · 2006–2016"));
        // A chip per kind present (the links' kinds too while links show), and one for the links.
        const bool hasLinks = !holder.graph()->links.isEmpty();
        QCOMPARE(page->legend()->chips().size(),
                 FranchiseLegend::presentKinds(*holder.graph(), holder.showLinks()).size() + (hasLinks ? 1 : 0));
        QVERIFY(page->legend()->chips().size() >= 6);

        // The current title at the centre of the graph.
        const FranchiseGraphView* view = page->graphView();
        const auto current = view->cardCenterOnScreen(1);
        QVERIFY(current);
        QVERIFY(std::hypot(current->x() - view->width() / 2.0, current->y() - view->height() / 2.0) < 1);

        // The gradient: the theme's surface colour at its centre.
        const double dpr = image.devicePixelRatio();
        const GlobeLens& lens = view->lens();
        const QPoint origin = view->mapTo(&window, QPoint(0, 0));
        auto pixel = [&](QPointF at) {
            const QPointF p = (at + origin) * dpr;
            return image.pixelColor(int(p.x()), int(p.y()));
        };
        const MyTheme& theme = MyTheme::current();
        const QPointF focal = lens.screenCenter + QPointF(-0.3 * lens.radius, -0.35 * lens.radius);
        if (view->rect().contains(focal.toPoint())) {
            const QColor c = pixel(focal);
            QVERIFY2(colorDistance(c, theme.cardColor) <= 9, qPrintable(c.name() + QStringLiteral(" vs ") + theme.cardColor.name()));
        }
    }
};

QTEST_MAIN(TestFranchiseScreenshots)
#include "tst_franchise_screenshots.moc"
