#include "main_shell.h"

#include <QLabel>
#include <QVBoxLayout>

#include "utils/providers.h"

QWidget* createMainShell(ProviderContainer& container, QWidget* parent)
{
    Q_UNUSED(container);
    // Route "/" until the navigation shell takes over.
    auto* page = new QWidget(parent);
    page->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(page);
    layout->addStretch();
    return page;
}
