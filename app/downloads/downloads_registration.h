#pragma once
// Installs what the downloads give the rest of the application: the download roots the title
// backgrounds and episode previews may read local pictures from, and the storage dialog the
// download queue opens when the disk is full.
void registerDownloads();
