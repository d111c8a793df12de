#include "HostedEditor.h"
#include "Vst3TestHost.h"

#include "services/LocalServer.h"

#include <gtest/gtest.h>

#include <cstdlib>

using hosted::ScopedVariable;

// A user who never answered the consent question: opening the editor, past every launch step, sends no ping.
TEST (Vst3Services, LoadingAndOpeningTheEditorSendsNoPing)
{
    hosted::Screen screen;
    if (!screen.isOpen())
        GTEST_SKIP() << "no X display (run under xvfb-run)";

    LocalServer server;
    ASSERT_TRUE (server.isRunning());
    server.setRoute ("/telemetry", LocalServer::route (204, ""));
    server.setRoute ("/latest.json", LocalServer::route (404, ""));

    const auto home = freshTempFolder ("brennik-fresh-home");
    home.createDirectory();
    {
        ScopedVariable homeVariable ("HOME", home.getFullPathName());
        ScopedVariable config ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName());
        ScopedVariable update ("BRENNIK_UPDATE_URL", server.url ("/latest.json"));
        ScopedVariable ping ("BRENNIK_TELEMETRY_URL", server.url ("/telemetry"));

        juce::String error;
        auto instance = vst3test::loadBrennik (44100.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;

        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        // Off the screen: tests running beside this one click into windows at its top left.
        editor->setTopLeftPosition (8000, 8000);
        editor->addToDesktop (0);
        editor->setVisible (true);

        // Past the editor's last launch step, which first notes the version the user has now seen and,
        // with the consent question unanswered, goes no further: no update check and no install id,
        // which a ping would have needed.
        const auto settingsFile =
            home.getChildFile (".config").getChildFile ("Brennik").getChildFile ("ui-settings.xml");
        const auto settings = [&settingsFile] { return juce::parseXML (settingsFile); };
        ASSERT_TRUE (pumpMessagesUntil (
            [&settings]
            {
                const auto xml = settings();
                return xml != nullptr && xml->hasAttribute ("lastSeenVersion");
            },
            hosted::patienceMs))
            << "the last launch step never ran";
        EXPECT_FALSE (settings()->hasAttribute ("lastUpdateCheck"));
        EXPECT_FALSE (settings()->hasAttribute ("installId"));

        editor.reset();
        pumpMessagesUntil ([] { return false; }, 300);
        instance.reset();
    }

    for (const auto& request : server.requests())
        EXPECT_NE (request["path"].toString(), "/telemetry") << "a ping was sent";
    home.deleteRecursively();
}
