#pragma once

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace Ui {
class FrmTeiler;
}

namespace brixelon::ui {

class TListDialog;

class TFrmTeiler : public QWidget {
    Q_OBJECT
public:
    explicit TFrmTeiler(QWidget* parent = nullptr);
    ~TFrmTeiler() override;

    // Opens files as the desktop hands them over: one set's pieces selected in the join
    // dialog, one other file in the split dialog; anything else gets the error box.
    void open(const std::vector<std::string>& files);

signals:
    // Once the window has closed, the program is to end.
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    // The program is asked to end: by this window's close button, or, while a dialog is
    // open, by a taskbar or the session. Open dialogs close as if cancelled, then the event
    // loop ends.
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private slots:
    void BtnTeilenClick();
    void BtnZusammenClick();

private:
    void FormPaint();
    void showModal(QDialog* dialog);

    std::unique_ptr<Ui::FrmTeiler> ui_;
};

extern TFrmTeiler* FrmTeiler;

// Creates the three windows, opens `files` once the main window shows, runs the event loop
// until the main window is closed and gives the program's exit code.
int runWindows(const std::vector<std::string>& files = {});

} // namespace brixelon::ui
