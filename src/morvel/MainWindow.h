#pragma once

#include <QMainWindow>

namespace Varnesk {

// The program's main window. For now an empty window; it starts its deferred work on the
// first turn of the event loop.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    void Show();

public slots:
    void LateInitialize();
    void CloseWithoutPrompt();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool m_closeWithoutPrompt = false;
};

} // namespace Varnesk
