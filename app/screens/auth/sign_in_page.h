#pragma once

#include <QWidget>

class SignInPageState;

// Signs an existing merchant in with a user name and a password. Always dark. On success the
// home screen replaces the whole screen stack; on failure the message shows and the fields stay.
class SignInPage : public QWidget
{
    Q_OBJECT

public:
    explicit SignInPage(QWidget *parent = nullptr);
    ~SignInPage() override;

    static constexpr QRgb backgroundColor = 0xFF2E2D3E;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    friend class SignInPageState;
    SignInPageState *_state = nullptr; // a child object: it dies with the page, and with it the fields
};
