// The environment hands out the services it was built with.
#include <gtest/gtest.h>

#include "platform/Env.h"
#include "tests/support/TestEnv.h"

namespace rp {
namespace {

// The test environment builds its Env over its own doubles, so each accessor must hand back the
// very same object, checked by address. The sound and desktop doubles record each call they get.
TEST(Env, HandsOutTheServicesItWasBuiltWith) {
  test::TestEnv t;
  EXPECT_EQ(&t.env.Files(), &t.fs);
  EXPECT_EQ(&t.env.Pump(), &t.pump);
  EXPECT_EQ(&t.env.Time(), &t.clock);
  t.env.Sound().Play("ding.wav");
  EXPECT_EQ(t.sound.played, std::vector<std::string>{"ding.wav"});
  EXPECT_TRUE(t.env.Desktop().Open("https://example.org/"));
  EXPECT_EQ(t.desktop.opened, std::vector<std::string>{"https://example.org/"});
}

// No socket factory is set at first, so NewSocket throws logic_error. Once t.sockets holds a
// lambda, each NewSocket call runs it once, as counted in made.
TEST(Env, SocketsComeFromTheFactoryOfTheMoment) {
  test::TestEnv t;
  EXPECT_THROW(t.env.NewSocket(), std::logic_error);
  int made = 0;
  t.sockets = [&made, &t] {
    ++made;
    return std::make_unique<platform::TcpSocket>(t.pump);
  };
  EXPECT_NE(t.env.NewSocket(), nullptr);
  EXPECT_EQ(made, 1);
}

// Over a real loop, SystemEnv uses the process-wide file system and clock, makes a real TcpSocket,
// and its desktop's Open returns false.
TEST(Env, SystemEnvMakesRealSocketsAndIsSilent) {
  platform::SimpleEventLoop loop;
  const platform::Env env = platform::SystemEnv(loop);
  EXPECT_EQ(&env.Files(), &platform::DefaultFileSystem());
  EXPECT_EQ(&env.Pump(), &loop);
  EXPECT_EQ(&env.Time(), &platform::SystemClock());
  auto socket = env.NewSocket();
  ASSERT_NE(socket, nullptr);
  EXPECT_NE(dynamic_cast<platform::TcpSocket*>(socket.get()), nullptr);
  EXPECT_FALSE(env.Desktop().Open("https://example.org/"));
}

}  // namespace
}  // namespace rp
