#pragma once
// The main application shell shown after the splash: the desktop shell with the root navigator,
// starting at route "/".
#include <memory>

class QWidget;
class ProviderContainer;
class SettingsAccountCalls;

QWidget* createMainShell(ProviderContainer& container, QWidget* parent);

// The settings screen's account requests over the profile service, as the shell installs them.
std::unique_ptr<SettingsAccountCalls> makeSettingsAccountCalls();
