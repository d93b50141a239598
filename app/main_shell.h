#pragma once
// The main application shell shown after the splash: the desktop shell with the root navigator,
// starting at route "/".
class QWidget;
class ProviderContainer;

QWidget* createMainShell(ProviderContainer& container, QWidget* parent);
