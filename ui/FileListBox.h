#pragma once

#include <QListWidget>

// The ordinary files of one directory, by name without regard to case. It reads the
// directory when first shown and when it is given another one, and at no other time.
class TFileListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TFileListBox(QWidget* parent = nullptr);

    QString directory() const { return directory_; }
    void setDirectory(const QString& directory);

    // The current item's full path; empty unless the current item is selected.
    QString currentFilePath() const;
    // The selected entries' names, from top to bottom.
    QStringList selectedNames() const;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;

private:
    void read();

    QString directory_;
    bool shown_ = false;
};
