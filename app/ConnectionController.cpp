/*
 * Drives a home page's connect button and shown connection state. Each VPN kind's connect, cancel
 * and disconnect is routed to one of three road objects, chosen by profile type. Slow tunnel
 * commands queue on a TunnelWorker, and a second worker is made for traffic sampling. A status
 * timer counts connected time on each tick, reads traffic totals through the selected road and
 * adds each tick's growth to per-hour upload and download series. An attempt counter, raised on
 * every start and drop, lets roads tell stale reports from live ones. A teardown counter keeps the
 * button busy, and traffic unread, while disconnects end their programs.
 */
#include "ConnectionController.h"

#include <QCoreApplication>
#include <QTimer>

#include "AppConstants.h"
#include "AppContext.h"
#include "HomeWidget.h"
#include "IPSecRoad.h"
#include "IPSecVPNContext.h"
#include "OpenVPNRoad.h"
#include "SystemContext.h"
#include "TunnelWorker.h"
#include "VPNBarChart.h"
#include "WireGuardRoad.h"
#include "ZRToastDialog.h"
#include "zrwlog.h"

using namespace AppConstants;

// Every status line goes out under the same log module and level.
#define CONNECT_LOG(...) ZRWLog(kLogModule, kLogLevel, __VA_ARGS__)

namespace {

// Growth below this in one tick is not added to an hourly series. A negative difference, as after
// totals are reset, is skipped the same way.
constexpr double kSmallestIncrease = 1e-10;

// The process-wide application context, which holds the profile list, the current profile and the
// connect status.
AppContext* appContext() {
    return SystemContext::Instance()->GetAppContext();
}

// Which single connection the process-wide rekey runner belongs to.
ConnectionController* rekeyRunnerOwner = nullptr;

} // namespace

// The roads get a reference to this controller and call back into it. The hourly series start as
// HourCount zeros. The clock reads the current time until setClock replaces it.
ConnectionController::ConnectionController(HomeWidget* page)
    : QObject(page), page(page), worker(new TunnelWorker(this)),
      sampler(new TunnelWorker(this, 0, "traffic sampler")), statusTimer(new QTimer(this)),
      ipsecRoad(std::make_unique<IPSecRoad>(*this)), openVPNRoad(std::make_unique<OpenVPNRoad>(*this)),
      wireGuardRoad(std::make_unique<WireGuardRoad>(*this)), hourlyUpload(VPNBarChart::HourCount, 0.0),
      hourlyDownload(VPNBarChart::HourCount, 0.0), clock([] { return QDateTime::currentDateTime(); }) {
    // The report's hourly series by name, for queued connections and signal spies.
    qRegisterMetaType<QVector<double>>("QVector<double>");
    // Both finished signals loop back to this object, whose slots hand the error code to the
    // OpenVPN or IPsec road.
    connect(this, SIGNAL(signalVPNConnectFinished(int)), this, SLOT(slotVPNConnectFinished(int)));
    connect(this, SIGNAL(signalIPSecVPNConnectFinished(int)), this, SLOT(slotIPSecVPNConnectFinished(int)));

    statusTimer->setObjectName(QStringLiteral("statusTimer"));
    // The tick interval comes from the timings; setTimings changes it later.
    statusTimer->setInterval(timingValues.statusTickMs);
    connect(statusTimer, SIGNAL(timeout()), this, SLOT(slotGetConnectStatusAndFlow()));
    statusTimer->start();

    // The IPsec rekey check runs strongSwan's commands: on the worker, after whatever
    // tunnel work was asked for before it.
    rekeyRunnerOwner = this;
    // The runner captures the worker pointer, not this, and posts each check onto the same queue
    // as the connect and disconnect jobs.
    TunnelWorker* rekeyWorker = worker;
    IPSecVPNContext::SetRekeyRunner([rekeyWorker](std::function<void()> check) { rekeyWorker->post(check); });

    // The program's end stops the tunnel contexts once the event loop has ended: the
    // programs asked to end must have ended by then.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        // quitting is set first, so toasts and late attempt reports stop before the wait of at
        // most quitWaitMs for queued tunnel work.
        quitting = true;
        finishTunnelWork(timingValues.quitWaitMs);
    });
}

ConnectionController::~ConnectionController() {
    quitting = true;
    // Only the controller that installed the rekey runner last removes it, so destroying an older
    // controller leaves a newer one's runner in place.
    if (rekeyRunnerOwner == this) {
        IPSecVPNContext::SetRekeyRunner(nullptr);
        rekeyRunnerOwner = nullptr;
    }
    statusTimer->stop();
    // Waits for the tunnel work in hand before the roads its results would reach go.
    delete worker;
    worker = nullptr;
    delete sampler;
    sampler = nullptr;
}

// Only the tick interval is applied at once. The other values, such as toastMs and quitWaitMs, are
// read each time they are used.
void ConnectionController::setTimings(const ConnectionTimings& value) {
    timingValues = value;
    statusTimer->setInterval(timingValues.statusTickMs);
}

const ConnectionTimings& ConnectionController::timings() const {
    return timingValues;
}

// The fixed order IPsec, OpenVPN, WireGuard; used to tell every road at once that an attempt began
// or was dropped.
std::array<TunnelRoad*, 3> ConnectionController::roads() const {
    return {ipsecRoad.get(), openVPNRoad.get(), wireGuardRoad.get()};
}

// SSL VPN and OpenVPN share one road. Any other type gives nullptr, and each caller checks for it.
TunnelRoad* ConnectionController::roadFor(int vpnType) const {
    switch (vpnType) {
    case VPN_TYPE_IPSEC:
        return ipsecRoad.get();
    case VPN_TYPE_SSLVPN:
    case VPN_TYPE_OPENVPN:
        return openVPNRoad.get();
    case VPN_TYPE_WIREGUARD:
        return wireGuardRoad.get();
    default:
        return nullptr;
    }
}

// Status slots

std::string ConnectionController::VPNTypeToLogName(int vpnType) {
    // kKindLogNames is indexed from VPN_TYPE_IPSEC. A type out of range gives an empty name, so
    // the log line still formats.
    if (vpnType < VPN_TYPE_IPSEC || vpnType > VPN_TYPE_WIREGUARD) {
        return std::string();
    }
    return kKindLogNames[vpnType - VPN_TYPE_IPSEC];
}

// format takes two string arguments: the selected profile's name, then its kind's log name.
void ConnectionController::logStatus(const char* format) {
    CONNECT_LOG(format, page->selectedProfileName().c_str(),
                VPNTypeToLogName(page->selectedVPNType()).c_str());
}

void ConnectionController::enterStatus(int status) {
    appContext()->SetConnectStatus(status);
}

// The current profile becomes the one whose name matches the page's active name; with several
// matches the last wins, and with none the previous current profile stays.
void ConnectionController::slotConnectVPNStart() {
    page->showConnecting();
    enterStatus(CONNECT_STATUS_CONNECTING);
    const QByteArray selected = page->activeProfileName().toUtf8();
    AppContext* app = appContext();
    for (const ProfileInfo& profile : *app->GetProfileList()) {
        if (selected == profile.ProfileName) {
            app->SetCurrentProfile(profile);
        }
    }
    // Both totals are cleared, so the first tick's hourly difference starts from zero and not from
    // the previous connection's totals.
    totals = TrafficTotals();
    lastTotals = TrafficTotals();
    haveReading = false;
    // A new attempt number makes every report still due from an earlier attempt fail
    // attemptStillConnecting.
    ++attempt;
    for (TunnelRoad* road : roads()) {
        road->beginAttempt();
    }
    emit signalConnectedVPNChanged(CONNECT_STATUS_CONNECTING);
}

void ConnectionController::slotConnectVPNSuccess() {
    page->showConnected();
    enterStatus(CONNECT_STATUS_CONNECTED);
    logStatus(kConnectedLine);
    // Only the road of the page's selected kind is told that the tunnel is up.
    if (TunnelRoad* road = roadFor(page->selectedVPNType())) {
        road->connected();
    }
    emit signalConnectedVPNChanged(CONNECT_STATUS_CONNECTED);
}

void ConnectionController::slotConnectVPNFailed() {
    page->showConnectFailed();
    enterStatus(CONNECT_STATUS_DISCONNECTED);
    logStatus(kConnectFailedLine);
    emit signalConnectedVPNChanged(CONNECT_STATUS_DISCONNECTED);
}

void ConnectionController::slotCancelVPNConnect() {
    page->showConnectCancelled();
    enterStatus(CONNECT_STATUS_DISCONNECTED);
    logStatus(kCancelConnectLine);
    emit signalConnectedVPNChanged(CONNECT_STATUS_DISCONNECTED);
}

// totals is cleared and haveReading is dropped, so no totals are shown until a fresh reading.
// lastTotals stays as it was until the next start clears it.
void ConnectionController::slotNoConnectVPN() {
    page->showNotConnected();
    enterStatus(CONNECT_STATUS_NOT_CONNECTED);
    totals = TrafficTotals();
    haveReading = false;
    emit signalConnectedVPNChanged(CONNECT_STATUS_NOT_CONNECTED);
}

// Only the page's display changes; the connection and the status stay as they are.
void ConnectionController::slotConnectVPNStop() {
    page->showConnectionKept();
}

// A report counts only for the live attempt on a page still connecting. For example, after start
// makes the attempt 3 and a cancel makes it 4, a late report for 3 fails.
bool ConnectionController::attemptStillConnecting(int which) const {
    return !quitting && which == attempt && page->currentStatus() == CONNECT_STATUS_CONNECTING;
}

// Once a quit or window close has begun, no toast is shown.
void ConnectionController::showToast(const QString& text) {
    if (!quitting) {
        ZRToastDialog::instance()->showToast(page, text, timingValues.toastMs);
    }
}

// teardowns counts disconnects and cancels still in flight. The button stays busy until every one
// has ended.
void ConnectionController::beginTeardown() {
    ++teardowns;
    page->setConnectBusy(true);
}

// The count never drops below zero, so an extra end cannot unbalance a later begin. For example,
// with two teardowns the button frees only after the second end.
void ConnectionController::endTeardown() {
    if (teardowns > 0) {
        --teardowns;
    }
    if (teardowns == 0) {
        page->setConnectBusy(false);
    }
}

// The connect button

bool ConnectionController::findSelectedProfile(ProfileInfo* profile) const {
    // Copies the first profile whose name matches the page's active name. On false, *profile is
    // left untouched.
    const QByteArray selected = page->activeProfileName().toUtf8();
    for (const ProfileInfo& candidate : *appContext()->GetProfileList()) {
        if (selected == candidate.ProfileName) {
            *profile = candidate;
            return true;
        }
    }
    return false;
}

// Acts on the page's status. Not connected or disconnected starts the selected road's connect.
// Connecting cancels. Connected disconnects. With no profiles, or while a teardown runs, the press
// does nothing.
void ConnectionController::buttonClicked() {
    AppContext* app = appContext();
    if (app->GetProfileList()->empty()) {
        return;
    }
    // A disconnect is still ending its programs: the next step waits for it (the button
    // is disabled meanwhile; a press that comes another way is dropped).
    if (teardowns > 0) {
        return;
    }
    const int status = page->currentStatus();
    TunnelRoad* selected = roadFor(page->selectedVPNType());
    if (status == CONNECT_STATUS_NOT_CONNECTED || status == CONNECT_STATUS_DISCONNECTED) {
        logStatus(kConnectingLine);
        if (selected != nullptr) {
            selected->connect();
        }
        return;
    }
    // The cancel goes to the profile recorded when the connect started, not to the page's current
    // selection.
    if (status == CONNECT_STATUS_CONNECTING) {
        // A cancel ends the current profile's connect.
        ProfileInfo current;
        app->GetCurrentProfile(&current);
        // The attempt is dropped before the cancel, so whatever it still reports is ignored.
        dropAttempt();
        beginTeardown();
        auto cancelled = [this] {
            endTeardown();
            slotCancelVPNConnect();
        };
        // With no road for the profile's type, the cancel completes at once.
        if (TunnelRoad* road = roadFor(current.ProfileType)) {
            road->cancel(current.ProfileName, cancelled);
        } else {
            cancelled();
        }
        return;
    }
    // Without a road for the selected type, only the duration and the current profile are cleared;
    // the status is left as it is.
    if (status == CONNECT_STATUS_CONNECTED) {
        logStatus(kDisconnectLine);
        if (selected != nullptr) {
            endConnection(*selected);
        } else {
            finishDisconnect();
        }
    }
}

// Each road learns of the drop along with the new attempt number.
void ConnectionController::dropAttempt() {
    ++attempt;
    for (TunnelRoad* road : roads()) {
        road->dropAttempt();
    }
}

// The callback ends the teardown, moves the page to not connected, and clears the duration and the
// current profile. When the road reports no disconnect started, the teardown ends at once so the
// button does not stay busy.
void ConnectionController::endConnection(TunnelRoad& road) {
    beginTeardown();
    const bool started = road.disconnect(page->selectedProfileName(), [this] {
        endTeardown();
        slotNoConnectVPN();
        finishDisconnect();
    });
    if (!started) {
        endTeardown();
    }
}

// Resets the shown duration to zero and clears the current profile.
void ConnectionController::finishDisconnect() {
    connectSeconds = 0;
    page->showConnectDuration(connectSeconds);
    appContext()->SetCurrentProfile(ProfileInfo());
}

// The roads' entries

void ConnectionController::slotConnectToOpenVPN() {
    // These slots only pass signals on to one road each; the kind's logic lives in the roads.
    openVPNRoad->startAttempt();
}

void ConnectionController::slotGetVPNConnectMsg() {
    openVPNRoad->pollTick();
}

void ConnectionController::slotVPNConnectFinished(int iErrorCode) {
    openVPNRoad->finish(iErrorCode);
}

void ConnectionController::slotAddTapAndReconnect() {
    openVPNRoad->addTapAndReconnect();
}

void ConnectionController::slotDisconnectToOpenVPN() {
    endConnection(*openVPNRoad);
}

void ConnectionController::slotConnectToIPSec() {
    ipsecRoad->connect();
}

void ConnectionController::slotGetIPSecVPNConnectMsg() {
    ipsecRoad->pollTick();
}

void ConnectionController::slotIPSecVPNConnectFinished(int iErrorCode) {
    ipsecRoad->finish(iErrorCode);
}

void ConnectionController::slotDisconnectToIPSec() {
    endConnection(*ipsecRoad);
}

void ConnectionController::slotConnectToWireGuard() {
    wireGuardRoad->connect();
}

void ConnectionController::slotDisconnectToWireGuard() {
    endConnection(*wireGuardRoad);
}

// Traffic

void ConnectionController::setClock(std::function<QDateTime()> value) {
    // Replaces the source of the hour used to choose an hourly slot.
    clock = std::move(value);
}

// Totals are shown only once a reading has arrived since the last reset.
void ConnectionController::showTotals() {
    if (haveReading) {
        page->showTrafficTotals(totals.upload, totals.download);
    }
}

// Only while connected, each tick adds one to connectSeconds, reads traffic unless a teardown
// runs, and charges the tick's growth to the current hour. publishConnectInfo runs on every tick,
// whatever the status.
void ConnectionController::slotGetConnectStatusAndFlow() {
    if (page->currentStatus() == CONNECT_STATUS_CONNECTED) {
        ++connectSeconds;
        page->showConnectDuration(connectSeconds);
        // No reading while a disconnect ends the tunnel's programs.
        TunnelRoad* road = roadFor(page->selectedVPNType());
        if (teardowns == 0 && road != nullptr) {
            readTraffic(*road);
        }
        showTotals();
        // Growth is charged to the hour at tick time. For example, at 14:05, upload totals going
        // from 10.5 to 10.75 add 0.25 to hourlyUpload[14].
        const int hour = clock().time().hour();
        if (hour >= 0 && hour < VPNBarChart::HourCount) {
            const double up = totals.upload - lastTotals.upload;
            const double down = totals.download - lastTotals.download;
            if (up >= kSmallestIncrease) {
                hourlyUpload[hour] += up;
            }
            if (down >= kSmallestIncrease) {
                hourlyDownload[hour] += down;
            }
        }
        page->showHourlyTraffic(hourlyUpload, hourlyDownload);
        // The baseline moves on even when no reading came, so the same growth is never counted
        // twice.
        lastTotals = totals;
    }
    page->publishConnectInfo();
}

void ConnectionController::readTraffic(TunnelRoad& road) {
    // When the road has no reading, totals and haveReading stay as they were.
    if (road.readTraffic(&totals)) {
        haveReading = true;
        showTotals();
    }
}

void ConnectionController::slotGetOpenVPNConnectInfo() {
    readTraffic(*openVPNRoad);
}

void ConnectionController::slotGetWireGuardConnectInfo() {
    readTraffic(*wireGuardRoad);
}

// The main window's close

void ConnectionController::disconnectTunnel(const ProfileInfo& profile) {
    // The window-close path. quitting stays set, the attempt is dropped and the disconnect has no
    // callback, so the page is not updated. The tunnel work then gets at most quitWaitMs.
    quitting = true;
    dropAttempt();
    if (TunnelRoad* road = roadFor(profile.ProfileType)) {
        road->disconnect(profile.ProfileName, nullptr);
    }
    finishTunnelWork(timingValues.quitWaitMs);
}

void ConnectionController::cancelConnect(const ProfileInfo& profile) {
    // This attempt is over: nothing it still reports is shown.
    quitting = true;
    dropAttempt();
    if (TunnelRoad* road = roadFor(profile.ProfileType)) {
        road->cancel(profile.ProfileName, nullptr);
    }
    finishTunnelWork(timingValues.quitWaitMs);
}

// True when the worker is already gone or goes idle within timeoutMs; false when the wait times
// out.
bool ConnectionController::finishTunnelWork(int timeoutMs) {
    return worker == nullptr || worker->waitIdle(timeoutMs);
}

// What the controller holds

int ConnectionController::currentAttempt() const {
    return attempt;
}

double ConnectionController::uploadTotalMiB() const {
    return totals.upload;
}

double ConnectionController::downloadTotalMiB() const {
    return totals.download;
}

const QVector<double>& ConnectionController::hourlyUploadMiB() const {
    return hourlyUpload;
}

const QVector<double>& ConnectionController::hourlyDownloadMiB() const {
    return hourlyDownload;
}

int ConnectionController::connectedSeconds() const {
    return connectSeconds;
}

bool ConnectionController::isManagementConnected() const {
    return openVPNRoad->isManagementConnected();
}
