#pragma once

#include <QUrl>
#include <QWebEngineView>

class QWebEngineProfile;
class WebPage;

// The web view the skinned windows place: no border, a transparent background and light grey
// text, over a page of ours (WebPage). A view has no script bridge of its own; a QtExtObject
// attached with setWebView gives its pages one.
//
// GUI thread only. An engine that cannot start (its render process fails or dies) logs one line
// and leaves an empty view.
class WebView : public QWebEngineView {
    Q_OBJECT
public:
    static constexpr const char* kStyleSheet = "QWebEngineView {border: none;background-color: transparent;color: #D0D0D0;}";

    explicit WebView(QWidget* parent = nullptr);
    // The view's pages in the given profile, which must outlive the view.
    WebView(QWebEngineProfile* profile, QWidget* parent);
    ~WebView() override;

    WebPage* webPage() const { return m_page; }

    // With delegation on, a link clicked in the main frame is not followed but reported through
    // linkClicked (http, https and mailto only).
    void setDelegateAllLinks(bool on);
    // Runs a script in the page, such as "switchToView(1)"; the result is not used. Before any
    // page was asked of the view, the empty page has none of the page's functions: the script
    // then runs guarded and its failure is not reported.
    void runScript(const QString& script);
    // With it on, Escape pressed in the page goes to the window that holds the view (its Cancel,
    // say), not to the page.
    void setEscapeToWindow(bool on) { m_escapeToWindow = on; }

signals:
    void linkClicked(const QUrl& url);

protected:
    // The engine's render widget, where the page's keys arrive, is a child made with the page.
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setUp();

    WebPage* m_page = nullptr;
    bool m_escapeToWindow = false;
};
