// OpenGL inside a screen context on Xvfb's GLX: the binding of the entry
// points, nothing made before a transition needs it, and switching off and
// on again leaving nothing behind on the server or in the process.
#include "core/core_context.hpp"  // gtest before the X headers

#include <X11/extensions/XRes.h>
#include <dlfcn.h>

#include <fstream>
#include <map>
#include <string>

#include "transitions/ORV_OpenGL.hpp"

namespace {

// Mesa's software renderer draws in the calling thread and keeps no shader
// cache in the home: its own threads synchronise in ways the thread
// sanitizer cannot see, and the tests look at no speed.
const std::pair<const char*, const char*> kQuietMesa[] = {{"LP_NUM_THREADS", "0"},
                                                          {"MESA_SHADER_CACHE_DISABLE", "true"}};

std::vector<std::string> Messages(const orvtest::Home& home) {
  std::vector<std::string> out;
  for (const std::string& line : home.ErrorLog()) out.push_back(line.substr(line.find(" : ") + 3));
  return out;
}

TEST(GLBind, TheFirstMissingEntryPointIsNamedInTheTablesOrder) {
  orvtest::Home home;
  setenv("HOME", home.Path().c_str(), 1);
  void* gl = dlopen("libGL.so.1", RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
  void* glu = dlopen("libGLU.so.1", RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
  // A library with none of them.
  void* other = dlopen("libz.so.1", RTLD_NOW);
  ASSERT_TRUE(gl && glu && other);
  struct Row {
    const char* what;
    void *gl, *glu;
    int result;
    std::vector<std::string> log;
  } rows[] = {
      {"both", gl, glu, 0, {}},
      {"no GL", other, glu, -1, {"Error dlsym with glReadBuffer"}},
      // The third is the first looked up in GLU.
      {"no GLU", gl, other, -1, {"Error dlsym with gluBuild2DMipmaps"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    unlink(home.File(".Orvane-errors").c_str());
    EXPECT_EQ(ORV_GLBind(r.gl, r.glu), r.result);
    if (r.result == 0) ORV_GLUnbind();
    EXPECT_EQ(Messages(home), r.log);
  }
  dlclose(other);
  dlclose(glu);
  dlclose(gl);
}

long RssKb() {
  std::ifstream in("/proc/self/status");
  std::string key;
  long value = 0;
  while (in >> key)
    if (key == "VmRSS:" && in >> value) return value;
  return -1;
}

class GLContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& [name, value] : kQuietMesa) setenv(name, value, 1);
    ASSERT_TRUE(server.Ok());
    client = std::make_unique<orvtest::Client>(server.DisplayName());
    orvtest::LoadResources(client->dpy(), std::string(coretest::kQuietResources) + "ORV.GLEnable: True\n");
    setenv("HOME", home.Path().c_str(), 1);
    d = coretest::InitContext(server.DisplayName(), home.File("theme"));
    ASSERT_TRUE(d);
  }
  void TearDown() override {
    if (d) ORV_ReleaseGL(d.get());
  }

  // What the server holds for the context's connection, by resource type.
  std::map<std::string, int> ServerResources() {
    Display* dpy = client->dpy();
    const XID mine = XCreatePixmap(d->display, d->root, 1, 1, 1);
    XSync(d->display, False);
    XResClient* clients = nullptr;
    int n = 0;
    XResQueryClients(dpy, &n, &clients);
    XID base = 0;
    for (int i = 0; i < n; i++)
      if ((mine & ~clients[i].resource_mask) == clients[i].resource_base) base = clients[i].resource_base;
    XFree(clients);
    XFreePixmap(d->display, mine);
    XSync(d->display, False);
    std::map<std::string, int> out;
    XResType* types = nullptr;
    int count = 0;
    XResQueryClientResources(dpy, base, &count, &types);
    for (int i = 0; i < count; i++) {
      char* name = XGetAtomName(dpy, types[i].resource_type);
      out[name ? name : "?"] = static_cast<int>(types[i].count);
      if (name) XFree(name);
    }
    XFree(types);
    return out;
  }

  // A transition's worth of GL, then off and on again as the panel does.
  void Cycle() {
    ASSERT_EQ(ORV_GLReady(d.get()), 0);
    ORV_DrawTexture(d.get(), 30.0f, 10, 10, 100, 100, 80, 60, 0.5f, 0);
    ORV_ReleaseGL(d.get());
    ASSERT_EQ(d->gl.gl_available, 0);
    ASSERT_EQ(ORV_InitGLX(d.get()), 0);
    d->gl.gl_available = 1;
  }

  orvtest::Server server;
  orvtest::Home home;
  std::unique_ptr<orvtest::Client> client;
  coretest::Context d;
};

TEST_F(GLContextTest, NothingIsMadeBeforeTheFirstTransitionNeedsIt) {
  EXPECT_EQ(d->gl.gl_available, 1);
  EXPECT_TRUE(d->gl.gl_lib && d->gl.glu_lib);
  EXPECT_EQ(d->gl.gl_context, nullptr);
  EXPECT_EQ(d->gl.gl_visual, nullptr);
  EXPECT_EQ(d->gl.gl_window, static_cast<Window>(None));
  ASSERT_EQ(ORV_GLReady(d.get()), 0);
  EXPECT_NE(d->gl.gl_context, nullptr);
  ASSERT_NE(d->gl.gl_window, static_cast<Window>(None));
  // Only the context's own: the default colormap is not the drawing window's.
  auto a = client->Attributes(d->gl.gl_window);
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->override_redirect);
  EXPECT_NE(a->colormap, DefaultColormap(client->dpy(), 0));
  EXPECT_EQ(Messages(home), std::vector<std::string>{});
}

TEST_F(GLContextTest, SwitchingOffAndOnAgainLeavesNothingBehind) {
  // The first round loads the renderer for good.
  ASSERT_NO_FATAL_FAILURE(Cycle());
  const std::map<std::string, int> resources = ServerResources();
  const long rss = RssKb();
  for (int i = 0; i < 5; i++) ASSERT_NO_FATAL_FAILURE(Cycle());
  EXPECT_EQ(ServerResources(), resources);
  // A leaked context costs megabytes each round. The sanitizers' allocators
  // hold freed memory back (a quarantine, shadow memory): it would count too.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  EXPECT_LT(RssKb() - rss, 8 * 1024);
#else
  (void)rss;
#endif
  EXPECT_EQ(Messages(home), std::vector<std::string>{});
}

}  // namespace
