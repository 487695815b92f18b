// The effects stage's renderer: chosen at every start from the stored method and the crash flags,
// with the risky steps (the OpenGL set-up, the first drawing after a start) bracketed by a saved
// crash flag, so that a run that dies there leaves that method out next time. The OpenGL flag stays
// until the start-up warning's Retry clears it; the software and plain flags keep their renderer
// out of one start only (the same warning offers Retry before it).
#include "Commanders/EffectsCommander.h"

#include "Commanders/RenderEffect.h"
#include "Commanders/RenderGlMac.h"
#include "Commanders/RenderSimple.h"
#include "Commanders/RenderSoftware.h"
#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/MsgHandler.h"
#include "Control/RootServices.h"
#include "Control/VideoFrame.h"
#include "settings/QuorvinSettings.h"

#include <QImage>

#include <atomic>
#include <exception>
#include <mutex>

namespace {

// These numbers are written to the settings under effect_render_mothod and index the allowed table
// in InitializeEffect, so renumbering them would change what an already stored choice selects.
enum Method : int { NoMethod = 0, SimpleMethod = 1, SoftwareMethod = 2, OpenGlMethod = 3, Dx10Method = 4 };

std::atomic<EffectsCommander::CrashPointHook> s_crashPointHook{nullptr};

void crashPoint(const char* point, int rendererType) {
    // The hook is loaded once into a local, so the null test and the call use the same pointer
    // even if setCrashPointHook stores another in between.
    if (EffectsCommander::CrashPointHook hook = s_crashPointHook.load())
        hook(point, rendererType);
}

// The flag that guards the first drawing of a renderer type.
const char* firstDrawFlag(int rendererType) {
    // The default case shares its key with the set-up guard in InitializeOpenGlEffect, so a
    // process that dies in either phase finds OpenGL ruled out at its next start.
    switch (rendererType) {
    case RenderBase::Dx10Type:
        return "directx10_render_crash_fail";
    case RenderBase::SoftwareType:
        return "software_render_crash_fail";
    case RenderBase::SimpleType:
        return "simple_render_crash_fail";
    default:
        return "opengl_crash_fail";
    }
}

// Being constantly false, this keeps method 4 out of the candidates whether or not its crash flag
// is set.
bool IsVista() { return false; }

// Null when the node has no root services or the root has no settings. The readers below then
// return their default, and setGlobalFlag does nothing, so the crash guards leave no trace.
settings::QuorvinSettings* settingsOf(CommandTarget* node) {
    RootServices* root = RootServices::of(node);
    return root ? root->settingsRoot() : nullptr;
}

} // namespace

void EffectsCommander::setCrashPointHook(CrashPointHook hook) { s_crashPointHook.store(hook); }

EffectsCommander::RendererMakers EffectsCommander::defaultRendererMakers() {
    RendererMakers makers;
    makers.openGl = [] { return std::unique_ptr<RenderBase>(std::make_unique<RenderGlMac>()); };
    makers.software = [] { return std::unique_ptr<RenderBase>(std::make_unique<RenderSoftware>()); };
    makers.simple = [] { return std::unique_ptr<RenderBase>(std::make_unique<RenderSimple>()); };
    return makers;
}


bool EffectsCommander::globalBool(const char* key, bool defaultValue) {
    settings::QuorvinSettings* all = settingsOf(this);
    return all ? all->GetGlobal()->GetItemValue<bool>(key, defaultValue) : defaultValue;
}

int EffectsCommander::globalInt(const char* key, int defaultValue) {
    settings::QuorvinSettings* all = settingsOf(this);
    return all ? all->GetGlobal()->GetItemValue<int>(key, defaultValue) : defaultValue;
}

// Saves on each call, because a flag changed only in memory would be lost with the process it is
// meant to outlive.
void EffectsCommander::setGlobalFlag(const char* key, bool value) {
    settings::QuorvinSettings* all = settingsOf(this);
    if (!all)
        return;
    all->GetGlobal()->SetItemContent(key, value ? "true" : "false");
    all->Save();
}

// Tries the stored method first, then the others in the order 4, 3, 2, 1, and keeps the first that
// tryCandidate accepts. With no flags set, a stored 2 gives the order 2, 3, 1; the default 4 is
// not allowed, so slot 0 stays NoMethod and the order is 3, 2, 1.
void EffectsCommander::InitializeEffect() {
    releaseRenderer();
    const int preferred = globalInt("effect_render_mothod", Dx10Method);
    // Slot 0 is reserved for the preferred method and skipped later if it stays NoMethod. Five
    // entries hold that slot plus all four methods.
    int candidates[5] = {NoMethod};
    int count = 1;
    bool allowed[5] = {false, true, true, true, false};
    if (globalBool("directx10_render_crash_fail", false))
        DebugLog("EffectsCommander: *** Previous run crashed *** DirectX10 Disable");
    else
        allowed[Dx10Method] = IsVista();
    if (globalBool("opengl_crash_fail", false)) {
        DebugLog("EffectsCommander: *** Previous run crashed *** OpenGl Disable");
        allowed[OpenGlMethod] = false;
    }
    // A software or plain renderer that died in its first drawing sits out this one start: its flag
    // is cleared at once, so the next start offers it again.
    if (globalBool("software_render_crash_fail", false)) {
        DebugLog("EffectsCommander: *** Previous run crashed *** Software Disable");
        allowed[SoftwareMethod] = false;
        setGlobalFlag("software_render_crash_fail", false);
    }
    if (globalBool("simple_render_crash_fail", false)) {
        DebugLog("EffectsCommander: *** Previous run crashed *** Simple Disable");
        allowed[SimpleMethod] = false;
        setGlobalFlag("simple_render_crash_fail", false);
    }
    // The range test has to come before the lookup: the stored number may be anything, and a value
    // outside 1 to 4 would otherwise index past the table or pick NoMethod.
    if (preferred >= SimpleMethod && preferred <= Dx10Method && allowed[preferred])
        candidates[0] = preferred;
    for (int method : {Dx10Method, OpenGlMethod, SoftwareMethod, SimpleMethod})
        if (allowed[method] && method != candidates[0])
            candidates[count++] = method;

    for (int i = 0; i < count; ++i) {
        if (candidates[i] == NoMethod || !tryCandidate(candidates[i]))
            continue;
        // The method that worked becomes the stored preference, even when it was a fallback, so
        // the next start tries it first.
        if (settings::QuorvinSettings* all = settingsOf(this)) {
            all->GetGlobal()->SetItemContent("effect_render_mothod", std::to_string(candidates[i]));
            all->Save();
        }
        applyBackground();
        m_scene = std::make_unique<RenderEffect>();
        // The scene gets a bare pointer; ownership stays with m_renderer.
        m_scene->Create(m_renderer.get());
        return;
    }
    DebugLog("EffectsCommander: no renderer for the output %dx%d: the mixed layouts are not drawn", m_width,
             m_height);
    // The message box is shown once per commander. Later failures, for example after another size
    // change, are only logged.
    if (m_noRendererReported)
        return;
    m_noRendererReported = true;
    if (RootServices* root = RootServices::of(this)) {
        auto box = std::make_unique<MessageBoxCmd>(
            root->translate(QT_TRANSLATE_NOOP("GlobalCommander", "2D/3D mixing")),
            root->translate(QT_TRANSLATE_NOOP(
                "GlobalCommander",
                "No renderer could draw the 2D/3D mix at this output size.||Only the screen "
                "or the camera alone can be broadcast.")),
            MessageBoxCmd::Ok, false, 0);
        root->execCommandInQtThread(std::move(box));
    }
}

// True when the method made a renderer that accepts the output size.
bool EffectsCommander::tryCandidate(int method) {
    // The Initialize functions return nothing and report success by filling m_renderer. That works
    // because InitializeEffect releases the old renderer first and a refused one is reset below; a
    // leftover would be taken for the new candidate's success. The DirectX 10 function is empty,
    // so that case ends as a failure.
    switch (method) {
    case OpenGlMethod:
        InitializeOpenGlEffect();
        break;
    case SoftwareMethod:
        InitializeSoftwareEffect();
        break;
    case SimpleMethod:
        InitializeSimpleEffect();
        break;
    default:
        InitializeDx10Effect();
        break;
    }
    if (!m_renderer)
        return false;
    if (!m_renderer->TestTexture(m_width, m_height)) {
        DebugLog("EffectsCommander: Render dont support texture resolution %dx%d", m_width, m_height);
        m_renderer->Destroy();
        m_renderer.reset();
        return false;
    }
    return true;
}

void EffectsCommander::InitializeOpenGlEffect() {
    // Raised before the renderer is even made and lowered at the end on each path that returns,
    // including a refused Create and a caught exception. Only a process that ends in between
    // leaves it set, so an ordinary failure does not bar OpenGL from the next start.
    setGlobalFlag("opengl_crash_fail", true);
    DebugLog("EffectsCommander: Initialize OpenGl render");
    DebugLogFlush();
    try {
        // The renderer stays in a local until Create succeeds, so an exception frees it during
        // unwinding and m_renderer is not left holding a half-made one.
        std::unique_ptr<RenderBase> renderer = m_makers.openGl ? m_makers.openGl() : nullptr;
        if (renderer) {
            renderer->UsePbo(globalBool("opengl_pbo", true));
            renderer->SetMipMap(RenderBase::MipMapNone);
            crashPoint("opengl setup", renderer->Type());
            if (renderer->Create(m_width, m_height))
                m_renderer = std::move(renderer);
            else
                renderer->Destroy();
        }
    } catch (const std::exception& error) {
        DebugLog("EffectsCommander: Initialize OpenGl: *** EXCEPTION ***: %s", error.what());
        m_renderer.reset();
    } catch (...) {
        DebugLog("EffectsCommander: Initialize OpenGl: *** EXCEPTION ***");
        m_renderer.reset();
    }
    setGlobalFlag("opengl_crash_fail", false);
}

// Set-up runs without a crash flag here; this method's flag is raised around its first drawing, in
// SafeMixRender.
void EffectsCommander::InitializeSoftwareEffect() {
    DebugLog("EffectsCommander: Initialize Software render");
    std::unique_ptr<RenderBase> renderer = m_makers.software ? m_makers.software() : nullptr;
    if (renderer && renderer->Create(m_width, m_height))
        m_renderer = std::move(renderer);
}

void EffectsCommander::InitializeSimpleEffect() {
    DebugLog("EffectsCommander: Initialize Simple Software render");
    std::unique_ptr<RenderBase> renderer = m_makers.simple ? m_makers.simple() : nullptr;
    if (renderer && renderer->Create(m_width, m_height))
        m_renderer = std::move(renderer);
}

void EffectsCommander::applyBackground() {
    const float gradient[12] = {0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0, 0, 0, 0, 0, 0};
    // Set before the image is tried, so the gradient is already in place when no path is stored or
    // the file can't be loaded.
    m_renderer->SetBackground(gradient);
    settings::QuorvinSettings* all = settingsOf(this);
    const std::string path = all ? all->GetGlobal()->EffectBackGroundImagePath() : std::string();
    if (path.empty())
        return;
    QImage image;
    if (!image.load(QString::fromStdString(path)) || image.isNull()) {
        DebugLog("EffectsCommander: Can't load image (%s)", path);
        return;
    }
    // SetBgImage is given no row length, so the rows must follow each other without padding. At 32
    // bits per pixel a row 1920 pixels wide takes 7680 bytes, which the bytesPerLine test
    // confirms.
    image = image.convertToFormat(QImage::Format_ARGB32);
    m_renderer->Activate();
    if (image.isNull() || image.bytesPerLine() != image.width() * 4 ||
        !m_renderer->SetBgImage(image.constBits(), image.width(), image.height(), 32))
        DebugLog("EffectsCommander: Can't set background image image (%s)", path);
}

// Draws one frame straight into the frame's own buffer with the crash flag raised. An exception
// releases the renderer, so a caller can't assume that m_renderer still exists afterwards.
void EffectsCommander::SafeMixRender(VideoFrame& frame) {
    DebugLog("EffectsCommander:: Safe render one frame");
    if (!m_renderer)
        return;
    // Type and flag are taken before drawing, since the renderer may be gone by the time the flag
    // is lowered.
    const int type = m_renderer->Type();
    const char* flag = firstDrawFlag(type);
    setGlobalFlag(flag, true);
    DebugLog("EffectsCommander: Initialize OpenGl render");
    DebugLogFlush();
    try {
        crashPoint("first draw", type);
        m_renderer->RenderBegin(reinterpret_cast<uint8_t*>(frame.data));
        m_scene->DrawAll();
        m_renderer->RenderEnd();
    } catch (const std::exception& error) {
        DebugLog("EffectsCommander: Draw OpenGl: *** EXCEPTION ***: %s", error.what());
        releaseRenderer();
    } catch (...) {
        DebugLog("EffectsCommander: Draw OpenGl: *** EXCEPTION ***");
        releaseRenderer();
    }
    setGlobalFlag(flag, false);
}

void EffectsCommander::takeUpSizeChange() {
    m_sizeChanged = false;
    // A size that was changed and then changed back before this ran needs no new renderer. With no
    // renderer at all the choice is made again, as a method that refused the old size may accept
    // the new one.
    if (m_renderer && m_renderer->GetWidth() == m_width && m_renderer->GetHeight() == m_height)
        return;
    DebugLog("EffectsCommander:: output size now %dx%d: the renderer is made again", m_width, m_height);
    // The limit depends on the output size, so it is recomputed along with the renderer.
    computeQueueLimit();
    m_firstRender = true;
    for (bool& first : m_firstFrame)
        first = true;
    InitializeEffect();
}
