#pragma once
// The settings screen ("/settings"): the app bar "Настройки" (for a signed-in user with a sign-out
// action that opens the sign-out question), then a scrolling column at most 1000 pixels wide:
// the account block slot (signed-in users) and the settings column.
//
// SettingsColumn rows, top to bottom, 24 pixels apart: "Отображать хентай" (signed-in users, not in
// review mode), "Отображать аниме в списках карточками", "Скрыть комментарии с жалобами", the
// section "Плеер" with "Приоритет качества" (a 130-pixel drop-down: "Лучшее", "Среднее", "Худшее"),
// and "Веб плеер по умолчанию" (not in review mode). On small widths the column sits 24 pixels
// down; otherwise 80, on a rounded, bordered, translucent panel.
//
// Each visit makes a fresh SettingsPageProvider; a sign-in or sign-out while the screen is open
// replaces it (the widgets stay and are bound to the new holder). The profile load is scheduled
// once the screen is made.
#include <QPointer>
#include <QWidget>
#include <memory>

class AppOnReviewStatusProvider;
class AuthProvider;
class CustomDropdown;
class KitIconButton;
class ListLayoutProvider;
class ProfileSettings;
class QVBoxLayout;
class SettingsPageProvider;
class SettingsSectionHeader;
class SettingsSwitchRow;
class SettingsRow;

class SettingsColumn : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowGap = 24;
    static constexpr int kSmallTopMargin = 24;
    static constexpr int kTopMargin = 80;
    static constexpr int kQualityWidth = 130;

    SettingsColumn(ListLayoutProvider* layout, AppOnReviewStatusProvider* review, QWidget* parent = nullptr);

    void setHolder(SettingsPageProvider* holder);
    void refresh();

    SettingsSwitchRow* hentaiRow() const { return hentai_; }
    SettingsSwitchRow* gridRow() const { return grid_; }
    SettingsSwitchRow* hideReportedRow() const { return hideReported_; }
    SettingsRow* qualityRow() const { return quality_; }
    CustomDropdown* qualityDropdown() const { return qualityDropdown_; }
    SettingsSwitchRow* webPlayerRow() const { return webPlayer_; }
    // The rows shown, top to bottom (for tests).
    QList<QWidget*> visibleRows() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool isSmall() const;
    QPointer<SettingsPageProvider> holder_;
    QPointer<ListLayoutProvider> layout_;
    QPointer<AppOnReviewStatusProvider> review_;
    QVBoxLayout* rows_;
    SettingsSwitchRow* hentai_;
    SettingsSwitchRow* grid_;
    SettingsSwitchRow* hideReported_;
    SettingsSectionHeader* playerHeader_;
    SettingsRow* quality_;
    CustomDropdown* qualityDropdown_;
    SettingsSwitchRow* webPlayer_;
};

class SettingsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 1000;
    static constexpr int kBottomInset = 20;

    // Over the run's session, layout and review holders (any may be given for tests).
    explicit SettingsPage(AuthProvider* auth = nullptr, ListLayoutProvider* layout = nullptr,
                          AppOnReviewStatusProvider* review = nullptr, QWidget* parent = nullptr);
    ~SettingsPage() override;

    SettingsPageProvider* holder() const { return holder_.get(); }
    SettingsColumn* column() const { return column_; }
    // The sign-out action (visible to signed-in users only).
    KitIconButton* signOutButton() const { return signOut_; }
    // Where the account block goes (signed-in users only).
    QWidget* accountSlot() const { return accountSlot_; }
    ProfileSettings* account() const { return account_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void makeHolder();
    void sessionChanged();
    void refresh();
    void placeColumn();

    QPointer<AuthProvider> auth_;
    std::unique_ptr<SettingsPageProvider> holder_;
    QWidget* body_ = nullptr;
    QVBoxLayout* bodyLayout_ = nullptr;
    QWidget* accountSlot_ = nullptr;
    ProfileSettings* account_ = nullptr;
    SettingsColumn* column_ = nullptr;
    KitIconButton* signOut_ = nullptr;
};

// Installs the settings screen's builder (RouteScreen::SettingsPage).
void registerSettingsScreens();
