#pragma once

#include <QListWidget>

#include <stdexcept>

class EDirectoryError : public std::runtime_error {
public:
    explicit EDirectoryError(const QString& directory);
};

// The path of the current directory, one entry per level from "/" down, then its
// subdirectories. A double-click or Enter opens the highlighted entry.
class TDirectoryListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TDirectoryListBox(QWidget* parent = nullptr);

    static bool canEnter(const QString& directory);

    QString directory() const { return directory_; }
    // Throws EDirectoryError, and stays where it was, when the directory cannot be entered.
    void setDirectory(const QString& directory);

signals:
    void directoryChanged(const QString& directory);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void openItem(const QListWidgetItem* item);
    void addEntry(const QString& text, const QString& path, int level, QStyle::StandardPixmap icon);

    QString directory_;
};
