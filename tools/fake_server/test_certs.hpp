// A certificate authority and a server identity for loopback TLS tests only: the CA is trusted
// nowhere but in tests that pass it in, and its key is not kept. The server certificate names
// only the address 127.0.0.1 and is valid for a century from 2026.
#pragma once

namespace harrowfen_fake_server {

inline constexpr const char* test_ca_pem = R"(-----BEGIN CERTIFICATE-----
MIIBnzCCAUWgAwIBAgIUDbfmjLTbyAZtBD+TNUwyckmxBPAwCgYIKoZIzj0EAwIw
HDEaMBgGA1UEAwwRSGFycm93ZmVuIHRlc3QgQ0EwIBcNMjYxMjE3MjMzMDA1WhgP
MjEyNjExMjMyMzMwMDVaMBwxGjAYBgNVBAMMEUhhcnJvd2ZlbiB0ZXN0IENBMFkw
EwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEbccsYoV+cYrQdTxO2PHsVHWkzxMHYSnj
GR2Kw1kOCGJzSsckHBKJEFxTx4Rt7HjhcYBacEmSBxnZRquCcbKAzaNjMGEwHQYD
VR0OBBYEFG/L70Ouq6sEbG5sB5Wq2BrUl3srMB8GA1UdIwQYMBaAFG/L70Ouq6sE
bG5sB5Wq2BrUl3srMA8GA1UdEwEB/wQFMAMBAf8wDgYDVR0PAQH/BAQDAgIEMAoG
CCqGSM49BAMCA0gAMEUCIE7H//LJPlNTA1Nno6L4oPlHCXKiL/+My5JfZxolHwR6
AiEAyku95f+7ZTJfZPne0ZlpqfwTmYvfjc3BVmPll5Aome4=
-----END CERTIFICATE-----)";

inline constexpr const char* test_server_cert_pem = R"(-----BEGIN CERTIFICATE-----
MIIBpjCCAU2gAwIBAgIUahf463twRNGLOB/VQGjuPNpWknYwCgYIKoZIzj0EAwIw
HDEaMBgGA1UEAwwRSGFycm93ZmVuIHRlc3QgQ0EwIBcNMjYxMjE3MjMzMDA1WhgP
MjEyNjExMjMyMzMwMDVaMBQxEjAQBgNVBAMMCTEyNy4wLjAuMTBZMBMGByqGSM49
AgEGCCqGSM49AwEHA0IABEeqlZSUB5eJHUBpnW9NofxEEGi4JFur7609UbCA5DRl
V7BSvYjTYwWKwfGLdcqJ7SGNOB2D1IRtltEguHCBzTujczBxMA8GA1UdEQQIMAaH
BH8AAAEwCQYDVR0TBAIwADATBgNVHSUEDDAKBggrBgEFBQcDATAdBgNVHQ4EFgQU
F6Ilub+SC0KjrOLmmGvSM2qsFCMwHwYDVR0jBBgwFoAUb8vvQ66rqwRsbmwHlarY
GtSXeyswCgYIKoZIzj0EAwIDRwAwRAIgB72mnhITDynQzysMPvd4T/W49n3xyW2h
kr6OhU8gLfQCIBTElbn9R2KXyZ9lrryLaNUfxkjalnatxHvFL3BqeWL/
-----END CERTIFICATE-----)";

inline constexpr const char* test_server_key_pem = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgprKBeUmykd3tXl+o
GicMryHN9oixE67j3uv0uYwxfoehRANCAARHqpWUlAeXiR1AaZ1vTaH8RBBouCRb
q++tPVGwgOQ0ZVewUr2I02MFisHxi3XKie0hjTgdg9SEbZbRILhwgc07
-----END PRIVATE KEY-----)";

}  // namespace harrowfen_fake_server
