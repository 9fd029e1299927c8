#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace engine {

// The widget the app's root widget lives in. A frame is a paint of that content; while the host's
// window is still hidden the view draws a frame off screen, so the host can wait for the first one
// before it shows the window.
class EngineView : public QWidget
{
    Q_OBJECT

public:
    explicit EngineView(QSize size);

    // Takes ownership of root and shows it in place of the earlier content.
    void setContent(QWidget *root);
    QWidget *content() const { return _content; }

    // One shot: runs after the next paint of the content (replacing a callback still waiting).
    void setNextFrameCallback(std::function<void()> callback);
    void scheduleFrame();

    // The view's native window. While the view is a top level it is made without marking the view
    // native for good, so a Qt host that adopts the view makes it an ordinary child widget.
    // With a native container set (a platform window the view sits in), that container instead.
    WId nativeWindow();
    void setNativeContainer(WId container) { _nativeContainer = container; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void drawFrame();
    void paintOffScreen();
    void frameDrawn();
    static void releaseStartMemory();
    void watchPaints(bool on);

    QPointer<QWidget> _content;
    std::function<void()> _nextFrameCallback;
    bool _frameScheduled = false;
    bool _watchingPaints = false;
    WId _nativeContainer = 0;
};

} // namespace engine
