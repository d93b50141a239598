// Linux runner: opens the main window, loads data/libapp.so and hands it the view.
#include <QApplication>
#include <QDir>
#include <QLibrary>
#include <QMainWindow>
#include <QTimer>
#include <cstdio>
#include <string>
#include <vector>

#include "qt/engine_host.h"

namespace {

class NullMessenger final : public embedder::BinaryMessenger {
public:
    void send(const std::string&, const uint8_t*, size_t, embedder::BinaryReply reply) const override
    {
        if (reply)
            reply(nullptr, 0);
    }
    void setMessageHandler(const std::string&, embedder::BinaryMessageHandler) override {}
};

class Host final : public embedder::EngineHost {
public:
    explicit Host(QMainWindow* window) : window_(window) {}
    embedder::BinaryMessenger& messenger() override { return messenger_; }
    void setRootWidget(QWidget* root) override
    {
        window_->setCentralWidget(root);
        QTimer::singleShot(0, window_, [w = window_] { w->show(); });
    }
    QWidget* topLevelWindow() override { return window_; }

private:
    QMainWindow* window_;
    NullMessenger messenger_;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setGeometry(10, 10, 1280, 720);

    const QString libPath = QDir(QCoreApplication::applicationDirPath()).filePath("data/libapp.so");
    QLibrary lib(libPath);
    auto entry = reinterpret_cast<VelmoraAppEntry>(lib.resolve(VELMORA_APP_ENTRY_NAME));
    if (!entry) {
        std::fprintf(stderr, "velmora2: cannot load the application library %s: %s\n",
                     qPrintable(libPath), qPrintable(lib.errorString()));
        return 1;
    }
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    std::vector<const char*> cargs;
    for (auto& a : args)
        cargs.push_back(a.c_str());
    Host host(&window);
    if (entry(&host, int(cargs.size()), cargs.data()) != 0)
        return 1;
    return app.exec();
}
