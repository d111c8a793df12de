#pragma once

#include <juce_core/juce_core.h>

// Key pairs made with openssl for the tests (never the product's own key), and manifests signed with them.
struct TestKeyPair
{
    juce::File privateKey;      // PEM
    juce::String publicKeyText; // "<e>,<modulus>" in hexadecimal
};

// A pair with the given modulus size and public exponent, made once per test run.
const TestKeyPair& testKeyPair (int bits = 2048, int exponent = 65537);

// openssl's signature of text's UTF-8 bytes (PKCS #1 v1.5 with the given digest: "sha256", "sha1") in hex.
juce::String opensslSignature (const TestKeyPair& key, const juce::String& text, const juce::String& digest = "sha256");

// A manifest object from JSON text, with "signature" set to openssl's SHA-256 signature of its canonical text.
juce::String signedManifest (const juce::String& json, const TestKeyPair& key);

// Runs a program with arguments (no shell); true when it exits 0.
bool runProgram (const juce::StringArray& argv, juce::String* output = nullptr);
