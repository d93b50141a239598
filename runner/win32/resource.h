#pragma once
// Resource identifiers of velmora2.exe.
#define IDI_APP_ICON 101
