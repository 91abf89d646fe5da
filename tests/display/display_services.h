// Test services for the display interfaces: each installs itself for its lifetime in place of the
// standalone host's service of its kind and passes every call on to it, so that a test overrides
// only the call it watches or fails.
#pragma once

#include "core/host.h"
#include "host/standalone_host.h"

namespace vek::test {

// Create it before the library call it should see. The service is in place from the moment this
// base part is constructed until it is destroyed, so no library call may run while a derived
// class's own members are being set up or torn down.
class ForwardingScreens : public ScreenServices {
public:
    ForwardingScreens() : installed_(Host{.screens = this}) {}
    int screenCount() override { return base().screenCount(); }
    int highestScreen() override { return base().highestScreen(); }
    double screenGamma(int s) override { return base().screenGamma(s); }
    int saveImage(int s, const ImageRect &r, unsigned char *b, int m) override { return base().saveImage(s, r, b, m); }
    int getPalette(unsigned char *t, int *c, int s) override { return base().getPalette(t, c, s); }
    const ColorSettings *colorSettings(int s) override { return base().colorSettings(s); }

protected:
    // Asks the standalone host itself, not the host now installed: that would find this object
    // again and recurse without end. A forwarder made while another lives therefore passes its
    // calls past the other one.
    static ScreenServices &base() { return *standaloneHost().screens; }

private:
    ScopedHost installed_;
};

class ForwardingViews : public ViewServices {
public:
    ForwardingViews() : installed_(Host{.views = this}) {}
    int contentCorners(PixelPoint *l, PixelPoint *h, int v, int u) override { return base().contentCorners(l, h, v, u); }
    void drawClipRow(int v, int x0, int x1, int y, const unsigned char *r, const unsigned char *g,
                     const unsigned char *b) override {
        base().drawClipRow(v, x0, x1, y, r, g, b);
    }
    // a, b, c and e are handed on in the order received; the window test gives them four different
    // values to catch a swap.
    void rasterDataDraw(void *w, const ImageRect &r, const unsigned char *d, int z, intptr_t a, intptr_t b,
                        intptr_t c, intptr_t e) override {
        base().rasterDataDraw(w, r, d, z, a, b, c, e);
    }

protected:
    static ViewServices &base() { return *standaloneHost().views; }

private:
    ScopedHost installed_;
};

class ForwardingDialogs : public DialogServices {
public:
    ForwardingDialogs() : installed_(Host{.dialogs = this}) {}
    void *findDialog(int id, int z) override { return base().findDialog(id, z); }
    // Takes the id second, whereas findDialog and openMessageBox take it first; both are plain
    // ints, so a swap would compile.
    int openDialog(int z, int id) override { return base().openDialog(z, id); }
    void sendUserMessage(void *d, int z, const char *n) override { base().sendUserMessage(d, z, n); }
    int openMessageBox(int id, const char *t, int s) override { return base().openMessageBox(id, t, s); }
    std::optional<std::string> fetchString(int n) override { return base().fetchString(n); }
    // Hands out the host's own state by reference, so changes made through it outlast this object.
    DialogState &dialogState() override { return base().dialogState(); }

protected:
    static DialogServices &base() { return *standaloneHost().dialogs; }

private:
    ScopedHost installed_;
};

// Descriptors are made and freed by the standalone host, so an override that hands out one of its
// own must also take over appendElement, validate and freeDescriptor for it.
class ForwardingDesignFile : public DesignFileServices {
public:
    ForwardingDesignFile() : installed_(Host{.designFile = this}) {}
    int getColorTable(unsigned char *t) override { return base().getColorTable(t); }
    int attachColorTable(const char *n, const unsigned char *t) override { return base().attachColorTable(n, t); }
    ActiveSettings activeSettings() override { return base().activeSettings(); }
    uint32_t toScanFormat(int32_t v) override { return base().toScanFormat(v); }
    int newDescriptor(void **d, void *z, const unsigned char *h) override { return base().newDescriptor(d, z, h); }
    int appendElement(void *d, const unsigned char *e) override { return base().appendElement(d, e); }
    int validate(void *d, int z) override { return base().validate(d, z); }
    void freeDescriptor(void *d) override { base().freeDescriptor(d); }

protected:
    static DesignFileServices &base() { return *standaloneHost().designFile; }

private:
    ScopedHost installed_;
};

}  // namespace vek::test
