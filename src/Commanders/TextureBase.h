#pragma once

#include <cstdint>

// A picture of the effects scene as a renderer holds it. The storage is padded to powers of two;
// the extents are the part of the texture the picture fills, in texture coordinates. Made by a
// renderer's AllocateTexture and used on the renderer's drawing thread only.
class TextureBase {
public:
    TextureBase() = default;
    virtual ~TextureBase() = default;
    TextureBase(const TextureBase&) = delete;
    TextureBase& operator=(const TextureBase&) = delete;

    // Frees what the texture holds.
    virtual void Delete() {}
    virtual bool Create(int width, int height, int bitsPerPixel);
    // Loads a picture of the created size and depth.
    virtual void NewImage(const uint8_t* pixels) { (void)pixels; }

    void SetPBOSupport(bool on) { m_pboSupport = on; }
    void SetFlip(bool on) { m_flip = on; }
    bool Flip() const { return m_flip; }
    void SetMimmap(int mode) { m_mipMapMode = mode; }
    void SetDetailedLog(bool on) { m_detailedLog = on; }

    int width() const { return m_width; }
    int height() const { return m_height; }
    int bitsPerPixel() const { return m_bits; }
    int paddedWidth() const { return m_paddedWidth; }
    int paddedHeight() const { return m_paddedHeight; }
    float extentX() const { return m_extentX; }
    float extentY() const { return m_extentY; }

protected:
    int m_width = 0;
    int m_height = 0;
    int m_bits = 0;
    int m_paddedWidth = 1;
    int m_paddedHeight = 1;
    float m_extentX = 0;
    float m_extentY = 0;
    bool m_pboSupport = true;
    int m_mipMapMode = 0;
    bool m_detailedLog = false;
    bool m_flip = false;
};
