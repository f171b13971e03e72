#pragma once

#include "ui/controls/FileNames.h"

#include <QByteArray>
#include <QListWidget>

namespace brixelon::ui {

// The path of the current directory, one entry per level from "/" down, then its
// subdirectories, listed from its first showing on, each entry telling assistive technology
// its level. A double-click or Enter opens the highlighted entry. Paths are the file
// system's bytes.
class TDirectoryListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TDirectoryListBox(QWidget* parent = nullptr);

    static bool canEnter(const QByteArray& directory) { return whyNotEntered(directory) == 0; }
    // The errno that keeps `directory` from being entered; 0 when it can be.
    static int whyNotEntered(const QByteArray& directory);

    QByteArray directory() const { return directory_; }
    // Throws EDirectoryError, and stays where it was, when the directory cannot be entered.
    void setDirectory(const QByteArray& directory);

signals:
    void directoryChanged(const QByteArray& directory);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void openItem(const QListWidgetItem* item);
    void fill(const QList<TDirectoryEntry>& subdirectories);
    void addEntry(const QString& text, const QByteArray& path, int level, const QIcon& icon);

    QByteArray directory_;
    bool shown_ = false; // listed: from the first showing on
};

} // namespace brixelon::ui
