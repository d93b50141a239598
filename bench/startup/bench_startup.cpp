// Start-up benchmark: time from process start to the first frame, and resident memory after two
// idle seconds, of the application (main shell) against a bare Qt Widgets window that paints once.
// Both probes are separate programs of this tree, run alternately in fresh processes with a
// private HOME; every run must exit with code 0.
//   bench_startup [runs per side, default 7]   (offscreen unless QT_QPA_PLATFORM is set)
// Prints both medians (and minimums), the ratio app/bare of the medians and the idle memory.
// The app starts on the home screen with its three title rows cached (a guest's caches of 30
// titles each), as a second start does.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace bench_startup_detail {

static constexpr int kDefaultRuns = 7;
static constexpr int kRunTimeoutMs = 60'000;

struct Sample {
    double firstFrameMs = 0;
    double idleRssMb = 0;
};

struct Side {
    const char* name;
    QString program;
    std::vector<Sample> samples;
    int failures = 0;
    int uncleanExits = 0;
};

std::optional<Sample> runOnce(const QString& program, const QProcessEnvironment& env, int& uncleanExits)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, {});
    if (!p.waitForFinished(kRunTimeoutMs)) {
        p.kill();
        p.waitForFinished();
        std::fprintf(stderr, "%s: no exit within %d ms\n", qPrintable(program), kRunTimeoutMs);
        return std::nullopt;
    }
    // A run whose figures are complete still counts; an unclean exit is reported and fails the
    // benchmark.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s: %s %d\n", qPrintable(program),
                     p.exitStatus() == QProcess::CrashExit ? "crashed at exit, signal" : "exit code", p.exitCode());
        ++uncleanExits;
    }
    Sample s;
    bool haveFrame = false;
    bool haveRss = false;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() != 2)
            continue;
        if (parts[0] == "first_frame_ms")
            s.firstFrameMs = parts[1].toDouble(&haveFrame);
        else if (parts[0] == "idle_rss_mb")
            s.idleRssMb = parts[1].toDouble(&haveRss);
    }
    if (!haveFrame || !haveRss) {
        std::fprintf(stderr, "%s: incomplete output\n", qPrintable(program));
        return std::nullopt;
    }
    return s;
}

// The preference file of an earlier run that cached the home rows of a guest.
void seedCachedRows(const QString& dataHome)
{
    const QDir folder(QDir(dataHome).filePath(QStringLiteral("velmora2")));
    QDir().mkpath(folder.path());
    const auto row = [](int first) {
        QByteArray out = "[";
        for (int i = 0; i < 30; ++i) {
            const int id = first + i;
            if (i)
                out += ',';
            out += QStringLiteral("{\"animeId\":%1,\"name\":\"Title %1\",\"russianName\":\"Тайтл %1\","
                                  "\"image\":\"/img/%1.jpg\",\"status\":\"released\",\"date\":\"2023-04-01T00:00:00\","
                                  "\"kind\":1,\"rating\":7.5,\"episodes\":12,\"currentEpisodes\":12,\"memberCount\":100,"
                                  "\"userRating\":0,\"userState\":null,\"fullImageLink\":\"/full/%1.jpg\","
                                  "\"imageWorldArt\":\"none\"}")
                       .arg(id)
                       .toUtf8();
        }
        return QString::fromUtf8(out + ']');
    };
    QJsonObject prefs{{QStringLiteral("home_page_anons_cache_key_0"), row(1)},
                      {QStringLiteral("home_page_season_cache_key_0"), row(100)},
                      {QStringLiteral("home_page_most_commented_cache_key_0"), row(200)}};
    QFile f(folder.filePath(QStringLiteral("shared_preferences.json")));
    if (f.open(QIODevice::WriteOnly))
        f.write(QJsonDocument(prefs).toJson());
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::vector<double> column(const Side& side, double Sample::*field)
{
    std::vector<double> v;
    for (const Sample& s : side.samples)
        v.push_back(s.*field);
    return v;
}

} // namespace bench_startup_detail

int main(int argc, char** argv)
{
    using namespace bench_startup_detail;
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : kDefaultRuns;
    const QDir here(QCoreApplication::applicationDirPath());

    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString h = home.path();
    QDir(h).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(h + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("HOME"), h);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), h + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), h + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), h + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), h + QStringLiteral("/data"));
    seedCachedRows(h + QStringLiteral("/data"));

    Side bare{"bare_window", here.filePath(QStringLiteral("startup_probe_bare")), {}, 0};
    Side shell{"app_main_shell", here.filePath(QStringLiteral("startup_probe_app")), {}, 0};
    for (int i = 0; i < runs; ++i) {
        for (Side* side : {&bare, &shell}) {
            if (auto s = runOnce(side->program, env, side->uncleanExits))
                side->samples.push_back(*s);
            else
                ++side->failures;
        }
    }

    for (const Side* side : {&bare, &shell}) {
        if (side->samples.empty()) {
            std::printf("%s: no successful run\n", side->name);
            continue;
        }
        const auto frames = column(*side, &Sample::firstFrameMs);
        std::printf("%s_first_frame_ms median %.1f min %.1f (%zu runs, %d without figures, %d unclean exits)\n",
                    side->name, median(frames), *std::min_element(frames.begin(), frames.end()), frames.size(),
                    side->failures, side->uncleanExits);
        std::printf("%s_idle_rss_mb median %.1f\n", side->name, median(column(*side, &Sample::idleRssMb)));
    }
    if (!bare.samples.empty() && !shell.samples.empty()) {
        const double ratio = median(column(shell, &Sample::firstFrameMs)) / median(column(bare, &Sample::firstFrameMs));
        std::printf("ratio_app_to_bare %.2f\n", ratio);
    }
    std::fflush(stdout);
    return bare.failures + shell.failures + bare.uncleanExits + shell.uncleanExits == 0 ? 0 : 1;
}
