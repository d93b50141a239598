#pragma once
// The device list of casting ("Транслировать"): below the title, first match wins: a spinner while
// the clients (re)start their search, a spinner over "Подключение..." while a cast starts, one row
// per found device, or the empty-state banner whose tap searches again.
//
// It finds the page's cast state and video player state above itself (shows nothing without a
// cast state), reports itself visible to the cast state while it exists (the AirPlay client runs
// route detection only then), and updates its rows in place when the state notifies. A tap on a row
// closes the sheet, casts the dubs state's current episode to that device and opens the control
// sheet.
#include <QList>
#include <QPointer>
#include <QWidget>

#include "anime_description_page/providers/cast/cast_model.h"

class CastProvider;
class CastDeviceTile;
class KitCircularProgress;
class KitText;
class NoCastableDevicesBanner;
class QStackedWidget;
class SmoothScrollArea;
class QVBoxLayout;
class VideoPlayerProvider;

class CastDevicesList : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kTitle = "Транслировать";
    static constexpr const char* kConnecting = "Подключение...";
    static constexpr int kRowSpacing = 8;

    explicit CastDevicesList(QWidget* parent = nullptr);
    ~CastDevicesList() override;

    enum class Page { discovering, connecting, devices, empty };
    Page page() const;
    QList<CastDeviceTile*> tiles() const { return tiles_; }
    NoCastableDevicesBanner* banner() const { return banner_; }
    SmoothScrollArea* rowsView() const { return scroll_; }
    CastProvider* castState() const;

    // Finds the states above this widget again (called when shown; tests call it after placing
    // the list under a page).
    void bind();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void onTileTapped(const CastDevicePtr& device);

    QPointer<CastProvider> cast_;
    QPointer<VideoPlayerProvider> player_;
    QMetaObject::Connection changed_;
    KitText* title_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    SmoothScrollArea* scroll_ = nullptr;
    QWidget* listPage_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    NoCastableDevicesBanner* banner_ = nullptr;
    QList<CastDeviceTile*> tiles_;
};
