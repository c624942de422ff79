// The Linux form of the server's service: the daemon detaches, answers,
// keeps its pid file and stops on SIGTERM; -i and -u write and remove the
// systemd unit; -startsvr, -stopsvr and -qsvr act through the pid file. Every
// path lies below a root of the test's own (ORX_SERVICE_ROOT), which also
// keeps systemctl from being run.
#ifndef _WIN32
#include "helpers/server_process.h"
#include "helpers/temp_dir.h"
#include "helpers/wire_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

namespace orx::test {
namespace {

class Daemon : public ::testing::Test {
  protected:
    void SetUp() override {
        port_ = FreePort();
        // The "Port" setting, which -startsvr's daemon listens on.
        std::ofstream(dir_.File("settings.reg"))
            << "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Fennick Ltd.\\Orvalle ODBC Server]\r\n\"Port\"=\""
            << port_ << "\"\r\n";
    }
    void TearDown() override {
        // Whatever a failed check left running.
        if (const int pid = PidInFile())
            kill(pid, SIGTERM);
    }

    RunOutcome Server(const std::string &arguments) const {
        return RunServer(arguments, "ORX_SERVICE_ROOT='" + dir_.path() + "' ORX_REGISTRY_FILE='" +
                                        dir_.File("settings.reg") + "'");
    }

    std::string PidFile() const { return dir_.path() + "/run/orxiosvr.pid"; }
    std::string UnitFile() const { return dir_.path() + "/etc/systemd/system/orxiosvr.service"; }
    int PidInFile() const {
        int pid = 0;
        std::ifstream(PidFile()) >> pid;
        return pid;
    }
    // The daemon removes its pid file last when it stops.
    bool PidFileGoes() const {
        for (int i = 0; i < 500; ++i) {
            if (FileContents(PidFile()).empty())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    TempDir dir_;
    int port_ = 0;
};

TEST_F(Daemon, DetachesAnswersAndStopsOnSigterm) {
    const RunOutcome started = Server("--daemon -P:" + std::to_string(port_));
    ASSERT_EQ(0, started.code) << started.output;
    const int pid = PidInFile();
    ASSERT_GT(pid, 1);
    {
        Client client(port_);
        ASSERT_TRUE(client.Connected());
        EXPECT_GT(client.AllocEnv(), 0);
    }
    ASSERT_EQ(0, kill(pid, SIGTERM));
    EXPECT_TRUE(PidFileGoes());
    EXPECT_FALSE(Client(port_).Connected());
}

TEST_F(Daemon, APortInUseFailsTheStartWithoutAPidFile) {
    ServerProcess holder({"-P:" + std::to_string(port_)}, dir_.File("holder.reg"));
    ASSERT_TRUE(holder.Listening());
    EXPECT_EQ(1, Server("--daemon -P:" + std::to_string(port_)).code);
    EXPECT_EQ("", FileContents(PidFile()));
    const RunOutcome start = Server("-startsvr");
    EXPECT_EQ(255, start.code);
    EXPECT_EQ("Can not start service\n", start.output);
}

// The service's whole life through the command line, with the texts and
// exit codes of each step.
TEST_F(Daemon, InstallStartQueryStopUninstall) {
    const struct {
        const char *arguments;
        int code;
        const char *output;
    } steps[] = {
        {"-qsvr", 255, "Can not query service\n"},
        {"-i", 0, ""},
        {"-I", 0, "orxiosvr: " /* exists already */},
        {"-qsvr", 1, "orxiosvr server is stopped\n"},
        {"-startsvr", 1, ""},
        {"-QSVR", 1, "orxiosvr server is running\n"},
        {"-stopsvr", 1, ""},
        {"-qsvr", 1, "orxiosvr server is stopped\n"},
        {"-stopsvr", 255, "Can not stop service\n"},
        {"-u", 0, ""},
        {"-qsvr", 255, "Can not query service\n"},
    };
    for (const auto &step : steps) {
        const RunOutcome outcome = Server(step.arguments);
        EXPECT_EQ(step.code, outcome.code) << step.arguments << ": " << outcome.output;
        EXPECT_EQ(0u, outcome.output.rfind(step.output, 0)) << step.arguments << ": " << outcome.output;
        if (std::string(step.arguments) == "-i") {
            const std::string unit = FileContents(UnitFile());
            for (const char *line : {"Type=simple\n", "Restart=on-failure\n", "WantedBy=multi-user.target\n",
                                     "/orxiosvr\" -console\n"})
                EXPECT_NE(std::string::npos, unit.find(line)) << line << " missing in\n" << unit;
        }
        if (std::string(step.arguments) == "-startsvr") {
            Client client(port_);
            EXPECT_GT(client.AllocEnv(), 0);
        }
    }
    EXPECT_EQ("", FileContents(UnitFile()));
}

} // namespace
} // namespace orx::test
#endif
