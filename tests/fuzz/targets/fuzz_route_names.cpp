// Route names and deep links: any route name parses (to the root at worst), and the parameters it
// gives are integers or texts; any command-line argument is a link or not, and a link opens one
// of the three route forms or nothing.
#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QUrl>
#include <cstdint>

#include "fuzz_check.h"
#include "fuzz_qt.h"
#include "navigation/deep_link.h"
#include "navigation/route_name.h"

namespace fuzz_route_names_detail {

void checkRouteName(const QString& name)
{
    const ParsedRouteName parsed = RouteName::parse(name);
    if (parsed.kind == ParsedRouteName::Kind::Keyed) {
        FUZZ_CHECK(parsed.key.startsWith(QLatin1Char('/')));
        FUZZ_CHECK(RouteName::keyOf(name) == parsed.key);
    }
    for (auto it = parsed.parameters.constBegin(); it != parsed.parameters.constEnd(); ++it) {
        const int type = it.value().typeId();
        FUZZ_CHECK(type == QMetaType::LongLong || type == QMetaType::QString);
        FUZZ_CHECK(RouteName::textParameter(parsed.parameters, it.key()).has_value());
        (void)RouteName::intParameter(parsed.parameters, it.key());
    }
    (void)RouteName::pathSegments(name);
    if (const auto number = RouteName::parseDecimal(name))
        FUZZ_CHECK(QString::number(*number) == name || name.startsWith(QLatin1Char('+'))
                   || name.startsWith(QLatin1String("-0")) || name.startsWith(QLatin1Char('0')));
}

void checkDeepLink(const QString& text)
{
    static const QRegularExpression routeForm(QStringLiteral("^(/|/anime/[1-9][0-9]*|/profile/[1-9][0-9]*)$"));
    const auto link = DeepLink::parseLink(text);
    if (!link)
        return;
    FUZZ_CHECK(link->isValid() && !link->isRelative());
    for (const auto& [scheme, host] : {std::pair{QStringLiteral("velmora"), QStringLiteral("velmora.example")},
                                       std::pair{QString(), QStringLiteral("velmora.example:8443")},
                                       std::pair{QStringLiteral("velmora"), QString()}}) {
        if (const auto route = DeepLink::routeFor(*link, scheme, host)) {
            FUZZ_CHECK(routeForm.match(*route).hasMatch());
            // What a link opens is itself a route name the route table reads.
            checkRouteName(*route);
        }
    }
}

} // namespace fuzz_route_names_detail

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzqt::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzz_route_names_detail;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    checkRouteName(text);
    checkDeepLink(text);
    return 0;
}
