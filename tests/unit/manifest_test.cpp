/*
 * Pins the program's built-in values: the manifest record, the package information, the embedded
 * page, the window icons and the context that carries them together. Expected values are spelled
 * out as literals, so an intended change of a setting has to be made here as well. The asset tests
 * go from key lookup through Brotli decoding to a search of the page text, and the icon tests
 * compare pixels with PNG files read from ORDAVIN_ICON_DIR. The cases share no state and can run
 * in any order.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "app/context.hpp"
#include "manifest/manifest.hpp"
#include "support/names.hpp"

namespace ordavin::manifest {
namespace {

using nlohmann::json;

TEST(Manifest, IdentityAndMainWindow) {
  Manifest m = build_manifest();
  EXPECT_EQ(m.productName, "Ordavin");
  EXPECT_EQ(m.version, "1.0.0");
  EXPECT_EQ(m.identifier, "com.kestrovan.ordavinchat");
  EXPECT_FALSE(m.mainBinaryName.has_value());
  // Fatal on a wrong count, because windows[0] is indexed below.
  ASSERT_EQ(m.app.windows.size(), 1u);

  // The main window differs from the defaults exactly in these keys.
  WindowRecord expected;
  expected.url = {WebviewUrl::Kind::External, "https://chat.ordavin.example/"};
  expected.center = true;
  expected.width = 1280.0;
  expected.height = 860.0;
  expected.minWidth = 420.0;
  expected.minHeight = 600.0;
  expected.title = "Ordavin";
  EXPECT_EQ(m.app.windows[0], expected);
  EXPECT_EQ(kStartUrl, "https://chat.ordavin.example/");
  EXPECT_EQ(kServiceUrl, "https://www.ordavin.example");
}

TEST(Manifest, SecurityBuildBundleAndPluginSettings) {
  Manifest m = build_manifest();
  EXPECT_FALSE(m.app.security.csp.has_value());
  EXPECT_FALSE(m.app.security.devCsp.has_value());
  EXPECT_FALSE(m.app.security.freezePrototype);
  EXPECT_FALSE(m.app.security.dangerousDisableAssetCspModification);
  EXPECT_FALSE(m.app.security.assetProtocol.enable);
  EXPECT_TRUE(m.app.security.assetProtocol.allowedPaths.empty());
  EXPECT_EQ(m.app.security.pattern, Pattern::Brownfield);
  EXPECT_TRUE(m.app.security.capabilities.empty());
  EXPECT_FALSE(m.app.security.headers.has_value());
  EXPECT_FALSE(m.app.trayIcon);
  EXPECT_FALSE(m.app.macOSPrivateApi);
  EXPECT_FALSE(m.app.withGlobalApi);
  EXPECT_FALSE(m.app.enableGtkAppId);
  EXPECT_EQ(m.build.frontendDist, "../dist");
  EXPECT_FALSE(m.build.devUrl.has_value());
  EXPECT_TRUE(m.bundle.active);
  EXPECT_EQ(m.bundle.icon, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                                      "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_EQ(m.bundle.windows.webviewInstallMode, WebviewInstallMode::DownloadBootstrapper);
  EXPECT_TRUE(m.bundle.windows.silent);
  EXPECT_FALSE(m.bundle.license || m.bundle.licenseFile);
  EXPECT_TRUE(m.bundle.externalBin.empty());
  EXPECT_FALSE(m.bundle.useLocalToolsDir);
  EXPECT_TRUE(m.plugins.empty());
  // With no entry here the shell plugin gets no settings and falls back to its default open
  // pattern. count() is used because operator[] would insert the missing key.
  EXPECT_EQ(m.plugins.count("shell"), 0u);
}

TEST(Manifest, PackageInfoAndBundleMarker) {
  PackageInfo p = package_info();
  EXPECT_EQ(p.name, "Ordavin");
  // The two empty strings are the pre-release and build parts, which a plain 1.0.0 does not have.
  EXPECT_EQ(p.version, (Version{1, 0, 0, "", ""}));
  EXPECT_EQ(p.authors, "Kestrovan");
  EXPECT_EQ(p.description, "Ordavin 智能模型聚合平台 桌面客户端");
  EXPECT_EQ(p.crateName, "ordavin-chat");
  EXPECT_EQ(bundle_kind_marker(), names::kBundleKindMarker);
  // The line above compares against the shared constant and would still hold if that constant
  // changed; the fixed length catches a change of size.
  EXPECT_EQ(bundle_kind_marker().size(), 27u);
  EXPECT_EQ(bundle_type(), "nsis");
}

TEST(Version, ParsesAndRejects) {
  EXPECT_EQ(Version::parse("1.2.3-rc.1+build.5").value(), (Version{1, 2, 3, "rc.1", "build.5"}));
  EXPECT_EQ(Version::parse("1.2.3-rc.1+build.5")->to_string(), "1.2.3-rc.1+build.5");
  // The list covers too few and too many components, a leading zero in a number ("01.2.3") and in
  // a numeric pre-release part ("1.2.3-01"), a letter as a component, nothing after "-" or "+",
  // and a leading sign.
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-01", "1.2.3+", "-1.2.3"}) {
    EXPECT_FALSE(Version::parse(bad).ok()) << bad;
  }
}

TEST(AssetTable, AnswersOnlyTheRootedIndexKey) {
  AssetTable table = AssetTable::embedded();
  ASSERT_EQ(table.entries().size(), 1u);
  // Lookup is by exact key. The table itself does not map "/" to the index page, add a leading
  // slash or complete an extension.
  EXPECT_TRUE(table.get("/index.html").has_value());
  EXPECT_FALSE(table.get("/").has_value());
  EXPECT_FALSE(table.get("index.html").has_value());
  EXPECT_FALSE(table.get("/index").has_value());
}

TEST(AssetTable, ConnectingPageIsTheDescribedHtml) {
  auto bytes = AssetTable::embedded().get("/index.html");
  // Two layers are checked before the bytes are used: the optional says whether the key exists,
  // and the result inside it whether decoding succeeded.
  ASSERT_TRUE(bytes.has_value());
  ASSERT_TRUE(bytes->ok()) << bytes->message();
  std::string page((*bytes)->begin(), (*bytes)->end());
  // Stored compressed: the stream is smaller than the page.
  EXPECT_LT(AssetTable::embedded().find("/index.html")->brotli.size(), page.size());
  EXPECT_TRUE(json(page).dump().size() > 0);  // valid UTF-8 (the JSON writer throws otherwise)
  // Needles are matched byte for byte, spaces included, so merely reformatting the page's CSS
  // fails here. The last one must agree with kServiceUrl, since the page carries the address as
  // its own text.
  for (const char* needle : {"<!DOCTYPE html>", "<html lang=\"zh-CN\">", "<meta charset=\"UTF-8\">",
                             "content=\"width=device-width, initial-scale=1.0\"", "<title>Ordavin</title>",
                             "#1a1530", "rgba(150,120,230,.25)", "#9678e6", "#b9a9e8", "width: 48px",
                             "height: 48px", "4px solid", "1s linear infinite", "margin-top: 18px",
                             "font-size: 15px", "letter-spacing: 1px",
                             "-apple-system, \"PingFang SC\", sans-serif", "Ordavin · 正在连接…",
                             "location.replace(\"https://www.ordavin.example\")"}) {
    EXPECT_NE(page.find(needle), std::string::npos) << needle;
  }
}

TEST(AssetTable, BrotliDecodeRejectsDamagedStreams) {
  const Asset* asset = AssetTable::embedded().find("/index.html");
  std::vector<std::uint8_t> stream(asset->brotli.begin(), asset->brotli.end());
  // Half of a valid stream makes the decoder run out of input, while one zero byte appended to the
  // full stream leaves input over after a proper end. The two cases have separate messages.
  std::vector<std::uint8_t> truncated(stream.begin(), stream.begin() + static_cast<long>(stream.size() / 2));
  EXPECT_EQ(brotli_decode(truncated).message(), "brotli: truncated stream");
  std::vector<std::uint8_t> trailing = stream;
  trailing.push_back(0);
  EXPECT_EQ(brotli_decode(trailing).message(), "brotli: trailing bytes after the stream");
  EXPECT_FALSE(brotli_decode(std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}).ok());
}

// Decodes a PNG file into RGBA rows with libpng, independently of the build's own decoder.
std::vector<std::uint8_t> decode_png(const std::string& path, png_uint_32& width, png_uint_32& height, int& colour) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return {};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<std::uint8_t> pixels;
  // libpng reports an error by jumping back to this point with a nonzero value, which skips the
  // block and leads to the clean-up below.
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_read_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    colour = png_get_color_type(png, info);
    // Four bytes per pixel, so a 16 x 16 image takes 1024. Widening first keeps the product out of
    // 32-bit arithmetic.
    pixels.resize(std::size_t{width} * height * 4);
    std::vector<png_bytep> rows(height);
    // libpng writes through these pointers into the one buffer, which puts pixel (x, y) at byte (y
    // * width + x) * 4.
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.data() + std::size_t{y} * width * 4;
    // Other formats may not fill four bytes per pixel, so they are not read and the buffer keeps
    // its zeros.
    if (colour == PNG_COLOR_TYPE_RGBA && png_get_bit_depth(png, info) == 8) png_read_image(png, rows.data());
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return pixels;
}

TEST(Icon, DefaultWindowIconIsTheDecoded16PixelImage) {
  Icon icon = default_window_icon();
  EXPECT_EQ(icon.width, 16u);
  EXPECT_EQ(icon.height, 16u);
  ASSERT_EQ(icon.rgba.size(), 1024u);
  png_uint_32 w = 0, h = 0;
  int colour = -1;
  auto decoded = decode_png(std::string(ORDAVIN_ICON_DIR) + "/16x16.png", w, h, colour);
  EXPECT_EQ(colour, PNG_COLOR_TYPE_RGBA);
  // std::equal takes its length from the decoded image alone, so both buffers must be known to
  // hold 1024 bytes before it runs.
  ASSERT_EQ(decoded.size(), 1024u);
  EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), icon.rgba.begin()));
  // Alpha is the fourth byte of each pixel, hence the start at 3 and the step of 4.
  for (std::size_t i = 3; i < icon.rgba.size(); i += 4) EXPECT_EQ(icon.rgba[i], 255) << "pixel " << i / 4;
}

TEST(Icon, EverySizeIsAnOpaqueRgbaPng) {
  for (png_uint_32 size : {16u, 32u, 48u, 64u, 128u, 256u}) {
    png_uint_32 w = 0, h = 0;
    int colour = -1;
    auto pixels = decode_png(std::string(ORDAVIN_ICON_DIR) + "/" + std::to_string(size) + "x" +
                                 std::to_string(size) + ".png", w, h, colour);
    EXPECT_EQ(w, size);
    EXPECT_EQ(h, size);
    // A file that cannot be opened leaves colour at -1 and pixels empty; stopping here prevents
    // the indexing below from reading an empty vector.
    ASSERT_EQ(colour, PNG_COLOR_TYPE_RGBA) << size;
    bool opaque = true;
    for (std::size_t i = 3; i < pixels.size(); i += 4) opaque = opaque && pixels[i] == 255;
    EXPECT_TRUE(opaque) << size;
    // Blue-to-violet emblem on a near-white ground: the corner is near-white, the centre
    // region is saturated and blue-dominant.
    EXPECT_GE(pixels[0], 240);
    // Row size/4, column size/4. For size 16 that is (4 * 16 + 4) * 4 = 272, with green at 273 and
    // blue at 274.
    std::size_t mid = (std::size_t{size} / 4 * size + size / 4) * 4;  // inside the disc
    EXPECT_GT(pixels[mid + 2], pixels[mid + 1] + 60) << size;
  }
}

TEST(Context, BuildsEveryPart) {
  host::Context c = app::build_context();
  EXPECT_EQ(c.manifest.productName, "Ordavin");
  EXPECT_EQ(c.assets.entries().size(), 1u);
  EXPECT_EQ(c.default_icon.rgba.size(), 1024u);
  EXPECT_EQ(c.package.crateName, "ordavin-chat");
}

}  // namespace
}  // namespace ordavin::manifest
