#pragma once

#include "App/AppVariantCoordinator.h"

#include <QByteArray>
#include <QString>

#include <expected>

namespace Vorazar {

// A copy's signature: "CodeSignature" in its folder holds, in base64, an Ed25519 signature over
// the copy's identifier and the SHA-256 digests of its executable and of its Info.json. A copy is
// trusted when the signature verifies against the running copy's own public key.
struct AppCopySignature {
    static constexpr char executableName[] = "vorazar";
    static constexpr char signatureFileName[] = "CodeSignature";
    // The Info.json entry holding the maker's public key, raw 32 bytes in base64.
    static constexpr char publicKeyInfoKey[] = "VorazarSigningPublicKey";

    static QString identityMessage();
    static QString signatureMessage();
    // A copy built without a signing key verifies no copy, itself included.
    static QString unsignedMessage();

    // The bytes that are signed.
    static QByteArray payload(const QString &identifier, const QByteArray &executable, const QByteArray &info);
    // Base64 signature text, or an error text.
    static std::expected<QByteArray, QString> sign(const QByteArray &payload, const QByteArray &privateKeyPem);
    // The raw public key of an Ed25519 private key in PEM form, in base64 (the Info.json form).
    static std::expected<QByteArray, QString> publicKey(const QByteArray &privateKeyPem);
    static bool verify(const QByteArray &payload, const QByteArray &signatureBase64, const QByteArray &publicKeyBase64);

    // Signs the copy in `folder` with the identifier its Info.json names; writes CodeSignature.
    static std::expected<void, QString> signFolder(const QString &folder, const QByteArray &privateKeyPem);

    // The copy in `folder` names `identifier` and is signed with `publicKeyBase64`. Its three
    // files must be regular files (no links) of the user or root, not writable by group or others.
    static std::expected<void, AppSwitchError> validate(const QString &folder, const QString &identifier,
                                                        const QByteArray &publicKeyBase64);
};

} // namespace Vorazar
