// A share card on the X clipboard: another client of the display reads it back as an image of the
// card's size and colours; a card that cannot be read leaves the clipboard as it was.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "../../src/share_clipboard.hpp"
#include "shell/app.hpp"

namespace host_app {
namespace {

namespace fs = std::filesystem;

// The colour is packed with red in the top byte and alpha in the lowest, so 0xd02a2aff is red
// 0xd0, green 0x2a, blue 0x2a, fully opaque.
struct Card {
  int width;
  int height;
  guint32 rgba;
};

// Fills a whole image with one colour and saves it under a fixed name, so a second call with the
// same directory overwrites the first card.
fs::path write_card(const fs::path& dir, const Card& card) {
  GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, card.width, card.height);
  gdk_pixbuf_fill(image, card.rgba);
  const fs::path file = dir / "typing-test-2026-03-03-140531.png";
  EXPECT_TRUE(gdk_pixbuf_save(image, file.c_str(), "png", nullptr, nullptr));
  g_object_unref(image);
  return file;
}

class ShareClipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so it needs a writable string, and dir_ can only
    // be taken from it afterwards.
    std::string pattern = (fs::temp_directory_path() / "corvane-clipboard-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    shell::AppConfig config;
    auto files = std::make_shared<shell::MapAssetProvider>();
    files->add("/index.html", "text/html", "<p>clipboard</p>");
    config.assets = files;
    auto built = shell::Builder(std::move(config)).build();
    ASSERT_TRUE(built) << built.error();
    app_ = std::move(*built);
    // A second connection to the display: its reads go through the X server like any other
    // program's paste.
    reader_ = gdk_display_open(gdk_display_get_name(gdk_display_get_default()));
    ASSERT_NE(reader_, nullptr);
  }

  void TearDown() override {
    // TearDown also runs when an assertion in SetUp fails, so the reader may still be null here.
    if (reader_) gdk_display_close(reader_);
    app_.reset();
    fs::remove_all(dir_);
  }

  // GTK owns the returned clipboard object, so callers must not free it.
  GtkClipboard* pasted() { return gtk_clipboard_get_for_display(reader_, GDK_SELECTION_CLIPBOARD); }

  fs::path dir_;
  std::unique_ptr<shell::App> app_;
  GdkDisplay* reader_ = nullptr;
};

TEST_F(ShareClipboard, AnotherClientPastesTheCardAsAPngImage) {
  // The two cards differ in size and colour, so the second pass fails if the paste still returns
  // the first card.
  for (const Card& card : {Card{240, 126, 0xd02a2aff}, Card{31, 7, 0x204080ff}}) {
    auto copied = copy_png_to_clipboard(*app_, write_card(dir_, card));
    ASSERT_TRUE(copied) << copied.error();

    GdkAtom* targets = nullptr;
    gint count = 0;
    // The wait calls run the main loop until the reply arrives, which lets the clipboard owner in
    // this same process answer the request.
    ASSERT_TRUE(gtk_clipboard_wait_for_targets(pasted(), &targets, &count));
    bool offers_png = false;
    for (gint i = 0; i < count; ++i) {
      gchar* name = gdk_atom_name(targets[i]);
      offers_png = offers_png || std::string(name) == "image/png";
      g_free(name);
    }
    g_free(targets);
    EXPECT_TRUE(offers_png);

    GdkPixbuf* image = gtk_clipboard_wait_for_image(pasted());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(image), card.width);
    EXPECT_EQ(gdk_pixbuf_get_height(image), card.height);
    // Every pixel of a card has the same colour, so the first one stands for the image. For the
    // first card the shifts by 24, 16 and 8 give 0xd0, 0x2a and 0x2a; alpha is not compared.
    const guchar* px = gdk_pixbuf_get_pixels(image);
    EXPECT_EQ(px[0], (card.rgba >> 24) & 0xff);
    EXPECT_EQ(px[1], (card.rgba >> 16) & 0xff);
    EXPECT_EQ(px[2], (card.rgba >> 8) & 0xff);
    g_object_unref(image);
  }
}

TEST_F(ShareClipboard, AnUnreadableCardIsAnErrorAndTheClipboardKeepsItsText) {
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "kept", -1);
  // The file has a .png name but holds plain text, so a check of the extension alone would not
  // reject it.
  const fs::path not_png = dir_ / "typing-test-2026-03-03-140531.png";
  { std::FILE* f = std::fopen(not_png.c_str(), "w"); std::fputs("not an image", f); std::fclose(f); }
  // One path exists but cannot be decoded, the other does not exist. The text is read back after
  // both attempts, so a clipboard changed by either one fails the test.
  for (const fs::path& card : {not_png, dir_ / "missing.png"}) {
    auto copied = copy_png_to_clipboard(*app_, card);
    ASSERT_FALSE(copied) << card;
    EXPECT_FALSE(copied.error().empty());
  }
  gchar* text = gtk_clipboard_wait_for_text(pasted());
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "kept");
  g_free(text);
}

}  // namespace
}  // namespace host_app
