#pragma once

#include <QComboBox>
#include <QHash>

namespace brixelon::ui {

class TDirectoryListBox;

// The mounted volumes, in place of drive letters. It shows the volume of the directory
// list's directory; choosing a volume moves the list to where it last was on that volume
// in this session, else to the volume's root.
class TDriveComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TDriveComboBox(QWidget* parent = nullptr);

    void setDirList(TDirectoryListBox* dirList);
    void showPopup() override;

private:
    void readVolumes();
    void showVolumeOf(const QByteArray& directory);
    void chooseVolume(int index);
    QString volumeOf(const QByteArray& directory) const;

    TDirectoryListBox* dirList_ = nullptr;
    QHash<QString, QByteArray> lastDirectory_; // by volume root
};

} // namespace brixelon::ui
