#include "main.h"

#include <QLabel>

#include "qt/engine_host.h"

int velmoraMain(embedder::EngineHost* host, const QStringList& args)
{
    Q_UNUSED(args);
    auto* root = new QLabel(QStringLiteral("V E L M O R A"));
    root->setAlignment(Qt::AlignCenter);
    host->setRootWidget(root);
    return 0;
}
