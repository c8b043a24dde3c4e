#pragma once

// A scratch program folder whose SDK folder holds copies of the test tree's test play library, one per
// maker number, and copies of the test adapter for the makers with a decode entry; a registry over it
// with every library loaded; a control per loaded play library and per loaded adapter.

#include "NetSdkInterface.h"
#include "PlaySdkInterface.h"
#include "SdkRegistry.h"
#include "TestAdapterControl.h"
#include "TestPlayControl.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <vector>

class PlayInstallation {
public:
    // plays: the makers with a play library; decodes: maker -> the maker whose play library decodes it.
    PlayInstallation(const std::vector<int>& plays, const std::map<int, int>& decodes) {
        QDir(m_dir.path()).mkpath(QStringLiteral("SDK"));
        QByteArray nets;
        QByteArray playEntries;
        for (const auto& d : decodes) {
            const QByteArray file = "libadapter" + QByteArray::number(d.first) + ".so";
            QFile::copy(QStringLiteral(VELMO_TEST_ADAPTER), Sdk() + '/' + file);
            nets += "<NetSDKName path=\"" + file + "\" fac=\"" + QByteArray::number(d.first) +
                    "\" Dirpath=\".\" Info=\"Family\" decode=\"" + QByteArray::number(d.second) + "\"/>";
        }
        for (int fac : plays) {
            const QByteArray file = "libplay" + QByteArray::number(fac) + ".so";
            QFile::copy(QStringLiteral(VELMO_TEST_PLAY), Sdk() + '/' + file);
            playEntries += "<PlaySDKName path=\"" + file + "\" fac=\"" + QByteArray::number(fac) + "\" Dirpath=\".\"/>";
        }
        QFile catalogue(Sdk() + QStringLiteral("/SDKInfo.xml"));
        catalogue.open(QIODevice::WriteOnly);
        catalogue.write("<?xml version=\"1.0\"?>\n<NetSDK><Total Number=\"" + QByteArray::number(int(decodes.size())) +
                        "\">" + nets + "</Total></NetSDK>\n<PlaySDK><Total Number=\"" +
                        QByteArray::number(int(plays.size())) + "\">" + playEntries + "</Total></PlaySDK>\n");
        catalogue.close();
        m_registry = std::make_unique<SdkRegistry>(m_dir.path().toStdString());
        m_registry->LoadAll();
        for (int fac : plays)
            if (PlaySdkInterface* sdk = m_registry->GetPlaySdk(fac))
                m_controls.emplace(fac, TestPlayControl(sdk->Module()));
        for (const auto& d : decodes)
            if (NetSdkInterface* net = m_registry->GetNetSdk(d.first))
                m_adapters.emplace(d.first, TestAdapterControl(net->Module()));
    }

    SdkRegistry* Registry() const { return m_registry.get(); }
    // The control of the play library of maker fac (which must be loaded).
    TestPlayControl& Play(int fac) { return m_controls.at(fac); }
    std::map<int, TestPlayControl>& Plays() { return m_controls; }
    // The control of the adapter copy of maker fac (which must be loaded).
    TestAdapterControl& Adapter(int fac) { return m_adapters.at(fac); }
    std::map<int, TestAdapterControl>& Adapters() { return m_adapters; }
    // Clears every library's results, calls and pending work.
    void ResetAll() {
        for (auto& c : m_controls)
            c.second.Reset();
        for (auto& a : m_adapters)
            a.second.Reset();
    }

private:
    QString Sdk() const { return m_dir.path() + QStringLiteral("/SDK"); }

    QTemporaryDir m_dir;
    std::unique_ptr<SdkRegistry> m_registry;
    std::map<int, TestPlayControl> m_controls;
    std::map<int, TestAdapterControl> m_adapters;
};
