#pragma once
// Installs what the downloads give the rest of the application: the download roots the title
// backgrounds and episode previews may read local pictures from.
void registerDownloads();
