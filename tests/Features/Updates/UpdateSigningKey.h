/*
 * Creates a new Ed25519 key pair with OpenSSL for each object and hands out the raw public key and
 * signatures over whole messages, so two objects act as unrelated signers.
 */
#pragma once

#include <QByteArray>

#include <openssl/evp.h>

namespace Vorazar {

// A throwaway Ed25519 key pair that signs test packages.
class UpdateSigningKey {
public:
    UpdateSigningKey()
    {
        EVP_PKEY_CTX *context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(context);
        EVP_PKEY_keygen(context, &m_key);
        EVP_PKEY_CTX_free(context);
    }
    // The destructor frees the key, so a copy would free it twice.
    UpdateSigningKey(const UpdateSigningKey &) = delete;
    UpdateSigningKey &operator=(const UpdateSigningKey &) = delete;
    ~UpdateSigningKey() { EVP_PKEY_free(m_key); }

    QByteArray publicKey() const
    {
        QByteArray key(32, '\0');
        size_t size = 32;
        EVP_PKEY_get_raw_public_key(m_key, reinterpret_cast<unsigned char *>(key.data()), &size);
        return key;
    }
    QByteArray sign(const QByteArray &message) const
    {
        QByteArray signature(64, '\0');
        size_t size = 64;
        EVP_MD_CTX *context = EVP_MD_CTX_new();
        // No digest is named because Ed25519 does its own hashing; OpenSSL therefore signs the
        // message in one call.
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, m_key);
        EVP_DigestSign(context, reinterpret_cast<unsigned char *>(signature.data()), &size,
                       reinterpret_cast<const unsigned char *>(message.constData()), message.size());
        EVP_MD_CTX_free(context);
        return signature;
    }

private:
    EVP_PKEY *m_key = nullptr;
};

} // namespace Vorazar
