#pragma once
// ResetEpisodeStatusDialog: "Сбросить прогресс эпизода?" for one episode of a title, with a
// "Сбросить весь сезон" check box. "Сбросить" closes it with {"reset": true, "season": <flag>};
// the × button, a press outside and Escape close it with no result. The season flag starts false
// each time the dialog is built.
#include <QVariant>

#include "components/dialogs/kit_dialog.h"

class Anime;
class AnimeEpisode;
class QCheckBox;
class SoftIconButton;

class ResetEpisodeStatusDialog : public KitDialog {
    Q_OBJECT
public:
    ResetEpisodeStatusDialog(const Anime& anime, const AnimeEpisode& episode, QWidget* parent = nullptr);

    // What the opener does with the dialog's result: a missing key or a value that is not a
    // yes/no counts as no.
    struct Decision {
        bool reset = false;
        bool season = false;
    };
    static Decision readResult(const QVariant& result);
    // The part of an episode name before its first space (the whole name without one).
    static QString shortEpisodeName(const QString& name);

    bool seasonFlag() const { return season_; }
    QCheckBox* seasonCheckBox() const { return check_; }
    QWidget* seasonText() const { return seasonText_; }
    SoftIconButton* resetButton() const { return reset_; }

private:
    void setSeason(bool season);
    bool season_ = false;
    QCheckBox* check_;
    QWidget* seasonText_;
    SoftIconButton* reset_;
};
