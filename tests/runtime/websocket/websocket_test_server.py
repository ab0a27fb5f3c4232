"""WebSocket peers on 127.0.0.1 for the runtime's WebSocket tests.

Usage: websocket_test_server.py [CERT KEY]
With a certificate and key the WebSocket server speaks TLS (wss). Prints
"PORT <websocket port> <raw port>" once listening and runs until its
standard input closes.

WebSocket paths:
  /echo     answers every message with the same message; the text
            "close-me" closes with code 4001 and reason "bye", the text
            "drop" ends the TCP connection without a close.
  /closing  sends "hello", then closes with code 4002.
  /drop     ends the TCP connection right after the handshake.
  /gone     sends a close frame with code 4003 and reason "gone", then ends
            the TCP connection without waiting for the answer.
  /flood    once a message arrives, sends numbered messages without pause
            until the connection closes.
  /deaf     reads nothing: what the client sends piles up.
The raw port completes the handshake and then announces a binary frame of
2^62 bytes, which no client should try to hold.
"""

import asyncio
import base64
import hashlib
import ssl
import sys

import websockets


async def handler(ws, path):
    if path == '/deaf':
        ws.transport.pause_reading()
        await ws.wait_closed()
        return
    if path == '/drop':
        ws.transport.abort()
        return
    if path == '/gone':
        payload = (4003).to_bytes(2, 'big') + b'gone'
        ws.transport.write(bytes([0x88, len(payload)]) + payload)
        ws.transport.close()
        return
    if path == '/flood':
        await ws.recv()
        count = 0
        try:
            while True:
                count += 1
                await ws.send('flood %d' % count)
                if count % 100 == 0:
                    await asyncio.sleep(0)  # lets the close from the client be read
        except websockets.ConnectionClosed:
            pass
        return
    if path == '/closing':
        await ws.send('hello')
        await ws.close(4002, 'done')
        return
    try:
        async for message in ws:
            if message == 'close-me':
                await ws.close(4001, 'bye')
                return
            if message == 'drop':
                ws.transport.abort()
                return
            await ws.send(message)
    except websockets.ConnectionClosed:
        pass


async def huge_frame(reader, writer):
    request = b''
    while b'\r\n\r\n' not in request:
        chunk = await reader.read(4096)
        if not chunk:
            writer.close()
            return
        request += chunk
    key = b''
    for line in request.split(b'\r\n'):
        if line.lower().startswith(b'sec-websocket-key:'):
            key = line.split(b':', 1)[1].strip()
    accept = base64.b64encode(hashlib.sha1(key + b'258EAFA5-E914-47DA-95CA-C5AB0DC85B11').digest())
    writer.write(b'HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n'
                 b'Sec-WebSocket-Accept: ' + accept + b'\r\n\r\n')
    writer.write(b'\x82\x7f' + (1 << 62).to_bytes(8, 'big') + b'\x00' * 64)
    await writer.drain()
    # The client answers with a close frame (or goes); then the peer goes too.
    try:
        await reader.read(4096)
    except ConnectionError:
        pass
    writer.close()


async def main():
    context = None
    if len(sys.argv) > 2:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[1], sys.argv[2])
    server = await websockets.serve(handler, '127.0.0.1', 0, ssl=context, max_size=None)
    raw = await asyncio.start_server(huge_frame, '127.0.0.1', 0)
    print('PORT', server.sockets[0].getsockname()[1], raw.sockets[0].getsockname()[1], flush=True)
    await asyncio.get_running_loop().run_in_executor(None, sys.stdin.read)
    server.close()
    raw.close()


asyncio.run(main())
