// SPDX-License-Identifier: GPL-2.0-or-later
// Keeps a layer's library non-empty while the layer has only headers.
