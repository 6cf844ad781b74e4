// The tray logo's decoding on Windows, with the system's imaging component converting any layout to 8-bit RGBA.
#include <shlwapi.h>
#include <wincodec.h>
#include <windows.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "tray/render_tray_icon.h"

namespace ambrel::tray {
namespace {

// A COM interface, released when it goes.
template <class Interface>
class Com {
public:
    Com() = default;
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    ~Com() {
        if (pointer_ != nullptr) pointer_->Release();
    }
    Interface* get() const { return pointer_; }
    // Gives the address of the raw pointer for a call to fill, and releases nothing already there,
    // so each holder is filled once.
    Interface** out() { return &pointer_; }
    Interface* operator->() const { return pointer_; }

private:
    Interface* pointer_ = nullptr;
};

[[noreturn]] void fail(const char* step, HRESULT result) {
    // Takes 10 characters and the NUL: E_OUTOFMEMORY prints as 0x8007000E.
    char code[16];
    std::snprintf(code, sizeof(code), "0x%08lX", static_cast<unsigned long>(result));
    throw std::runtime_error(std::string("the tray logo is a PNG: ") + step + " failed (" + code + ")");
}

void check(HRESULT result, const char* step) {
    if (FAILED(result)) fail(step, result);
}

// COM on this thread for as long as the decoding takes; a thread that runs COM already keeps its own.
class ComOnThisThread {
public:
    ComOnThisThread() : started_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {
        // RPC_E_CHANGED_MODE: the thread runs COM in the other apartment model, which serves as well.
        if (FAILED(started_) && started_ != RPC_E_CHANGED_MODE) fail("starting COM", started_);
    }
    ComOnThisThread(const ComOnThisThread&) = delete;
    ComOnThisThread& operator=(const ComOnThisThread&) = delete;
    ~ComOnThisThread() {
        // S_FALSE, for COM already running here in the same model, is a success too and needs its
        // own CoUninitialize; RPC_E_CHANGED_MODE took no reference, so a call then would undo the
        // thread's own start of COM.
        if (SUCCEEDED(started_)) CoUninitialize();
    }

private:
    const HRESULT started_;
};

}  // namespace

host::TrayImage decode_png(std::span<const std::uint8_t> png) {
    // Declared before the interface holders, so it is destroyed after them: their Release calls
    // must come before CoUninitialize, also when a failed check throws halfway.
    const ComOnThisThread com;
    Com<IWICImagingFactory> factory;
    check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                           reinterpret_cast<void**>(factory.out())),
          "making the imaging factory");
    Com<IStream> stream;
    *stream.out() = SHCreateMemStream(png.data(), static_cast<UINT>(png.size()));
    // The stream holds its own copy of the bytes. Its maker reports failure by a null pointer
    // without an HRESULT, so the error code is supplied here.
    if (stream.get() == nullptr) fail("reading from memory", E_OUTOFMEMORY);

    Com<IWICBitmapDecoder> decoder;
    check(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.out()),
          "decoding");
    GUID container{};
    // The factory picks a decoder by the content, so a JPEG, say, would get this far; the
    // container format is what turns it away.
    check(decoder->GetContainerFormat(&container), "reading the container format");
    if (container != GUID_ContainerFormatPng) fail("finding a PNG", WINCODEC_ERR_UNKNOWNIMAGEFORMAT);
    Com<IWICBitmapFrameDecode> frame;
    check(decoder->GetFrame(0, frame.out()), "reading the image");
    Com<IWICFormatConverter> converter;
    check(factory->CreateFormatConverter(converter.out()), "making the converter");
    check(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppRGBA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                WICBitmapPaletteTypeCustom),
          "converting to RGBA");

    UINT width = 0;
    UINT height = 0;
    check(converter->GetSize(&width, &height), "reading the size");
    host::TrayImage decoded;
    decoded.width = width;
    decoded.height = height;
    // Widened before multiplying, so a 64-bit build does not take the product in 32 bits. A 32 by
    // 32 image gives rows of 128 bytes and a buffer of 4096.
    decoded.rgba.resize(std::size_t(width) * height * 4);
    check(converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(decoded.rgba.size()), decoded.rgba.data()),
          "copying the pixels");
    return decoded;
}

}  // namespace ambrel::tray
