#pragma once

#include <QWidget>

class SignUpPageState;

// Creates an account from an e-mail address, a user name and a password. Always dark, a frosted
// card over the blurred background. On success the home screen replaces the whole screen stack;
// on failure the message shows and the fields stay.
class SignUpPage : public QWidget
{
    Q_OBJECT

public:
    explicit SignUpPage(QWidget *parent = nullptr);
    ~SignUpPage() override;

    static constexpr QRgb backgroundColor = 0xFF2E2D3E;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    friend class SignUpPageState;
    SignUpPageState *_state = nullptr; // a child object: it dies with the page, and with it the fields
};
