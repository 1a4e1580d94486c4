#pragma once
// A short notice on a picture band that closes itself after a delay. At most
// one is loaded at a time; modFloatMsg shows them.

#include <QDialog>
#include <QPixmap>
#include <cstdint>

class QLabel;
class QTimer;

class FrmFloatMsg : public QDialog
{
    Q_OBJECT

  public:
    explicit FrmFloatMsg(QWidget* parent = nullptr);
    ~FrmFloatMsg() override;

    // Shows strMsg; a positive lDelay closes the window after that many
    // milliseconds and lets a click or Enter close it earlier. Without one the
    // window stays until it is unloaded.
    void InitForm(const QString& strMsg, std::int16_t lDelay);

    // Stops the timer, takes the window off the screen (ending a modal
    // display) and releases it.
    void unload();

    // The floating message that is loaded, or nullptr.
    static FrmFloatMsg* loaded();

    // The 425 x 50 pixel band the window shows behind its text.
    static QPixmap backgroundPicture();

    QLabel* lblMsg = nullptr;
    QTimer* Timer1 = nullptr;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void Timer1_Timer();
    // A click or Enter closes the message only while its timer runs.
    void closeIfTimed();

    QPixmap m_picture;
};
