// Keeps a layer's library non-empty while the layer has only headers.
