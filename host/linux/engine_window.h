#pragma once

#include <engine/embedder.h>

#include <QWidget>

// The host's one top-level window with the engine's view inside. It stays hidden until the engine
// has drawn its first frame; closing it ends the engine.
class EngineWindow : public QWidget
{
public:
    // The project's texts must stay valid until openWindow returns (the engine copies them).
    explicit EngineWindow(const ZunoEngineProject &project);
    ~EngineWindow() override;

    // Creates the native window (hidden), the engine and its view, and registers the plug-ins.
    // Origin and size are logical pixels; false when the window, engine or view cannot be made.
    bool openWindow(const QString &title, QPoint origin, QSize size);

    void setQuitWhenClosed(bool quit) { _quitWhenClosed = quit; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    bool onWindowCreated();
    void onWindowDestroyed();
    void attachChildContent(QWidget *child);
    static void showOnFirstFrame(void *window);

    ZunoEngineProject _project;
    ZunoViewControllerRef _viewController = nullptr;
    bool _quitWhenClosed = false;
};
