#pragma once

#include <QByteArray>
#include <QDialog>
#include <QList>

#include <string>

class QAbstractButton;

namespace brixelon::ui {

class TDriveComboBox;
class TDirectoryListBox;
class TFileListBox;

// What the split and the join dialog share: the frame, the linked volume, directory and
// file lists, and closing.
class TListDialog : public QDialog {
    Q_OBJECT
public:
    explicit TListDialog(QWidget* parent = nullptr);

    // Moves the lists to where `paths` lie and selects those of them that are listed there,
    // giving the file list the focus when it selected any: a directory alone is entered, files
    // are shown in the directory of the first. Throws EDirectoryError, the lists staying where
    // they were, when that cannot be entered.
    void choose(const QList<QByteArray>& paths);

protected:
    // Fixes the size the form was laid out with, links the three lists and starts them at the
    // process's current directory; `close` closes the dialog.
    void completeForm(TDriveComboBox* drives, TDirectoryListBox* directories, TFileListBox* files,
                      QAbstractButton* close);
    // A window manager's close button changes nothing: only the close button closes.
    void closeEvent(QCloseEvent* event) override;
    // The file list's current file path; empty, once the warning box has told the user
    // `warning`, when no file is chosen.
    QByteArray chosenFilePath(const QString& warning) const;
    // A name or path as the engines take it: the file system's bytes, a typed text in its encoding.
    static std::string encoded(const QByteArray& bytes);
    static std::string encoded(const QString& text);

private slots:
    void BtnSchliesenClick();

private:
    TDirectoryListBox* directories_ = nullptr;
    TFileListBox* files_ = nullptr;
};

} // namespace brixelon::ui
