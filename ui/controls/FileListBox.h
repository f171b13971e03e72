#pragma once

#include <QByteArray>
#include <QList>
#include <QListWidget>

namespace brixelon::ui {

// The ordinary files of one directory, by name without regard to case. It reads the
// directory when first shown and when it is given another one, and at no other time.
// Paths and names are the file system's bytes; each entry shows a readable text for its name.
class TFileListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TFileListBox(QWidget* parent = nullptr);

    QByteArray directory() const { return directory_; }
    void setDirectory(const QByteArray& directory);

    // The current item's full path; empty unless the current item is selected.
    QByteArray currentFilePath() const;
    // The selected entries' names, from top to bottom.
    QList<QByteArray> selectedNames() const;
    // Selects the entries of `names` (the first of them alone in a single-selection list) and
    // makes the first one current. Reads the directory first when it was never read, or when
    // `readAgain`.
    void select(const QList<QByteArray>& names, bool readAgain);

signals:
    // Local files were dropped on the list: their paths.
    void dropped(const QList<QByteArray>& paths);

protected:
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;

private:
    void read();

    QByteArray directory_;
    bool shown_ = false; // read: from the first showing on, or once told what to select
};

} // namespace brixelon::ui
