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
The raw port completes the handshake (choosing the first sub-protocol asked
for when the path holds "offer=" with it in its comma-separated list) and
then, by path:
  /huge         announces a binary frame of 2^62 bytes, which no client
                should try to hold.
  /masked, /bad-utf8, /reserved-bits, /unknown-opcode, /big-ping,
  /stray-continuation, /close-999
                sends one frame that breaks the protocol, then keeps the
                connection open, answering nothing, until the client goes.
  /ping-flood   sends pings without pause; once the client's close frame
                arrives it sends some more, then drops the connection
                without answering the close.
  anything else keeps the connection open until the client goes.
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


def frame(opcode, payload, first=0x80, masked=False):
    """One frame: first holds FIN and the reserved bits."""
    head = bytes([first | opcode])
    mask = 0x80 if masked else 0
    if len(payload) < 126:
        head += bytes([mask | len(payload)])
    else:
        head += bytes([mask | 126]) + len(payload).to_bytes(2, 'big')
    if masked:
        key = b'\x01\x02\x03\x04'
        payload = key + bytes(c ^ key[i % 4] for i, c in enumerate(payload))
    return head + payload


# Frames a server must never send: each one fails the connection.
VIOLATIONS = {
    '/masked': frame(0x1, b'hello', masked=True),
    '/bad-utf8': frame(0x1, b'caf\xc3('),
    '/reserved-bits': frame(0x1, b'hello', first=0x80 | 0x40),
    '/unknown-opcode': frame(0x3, b'hello'),
    '/big-ping': frame(0x9, b'p' * 200),
    '/stray-continuation': frame(0x0, b'hello'),
    '/close-999': frame(0x8, (999).to_bytes(2, 'big') + b'odd'),
}


async def until_gone(reader):
    try:
        while await reader.read(4096):
            pass
    except ConnectionError:
        pass


async def ping_flood(reader, writer):
    seen = bytearray()
    close_seen = asyncio.Event()

    async def watch():
        # The client's frames are masked: a close frame starts 0x88 0x8?.
        try:
            while not close_seen.is_set():
                chunk = await reader.read(4096)
                if not chunk:
                    return
                seen.extend(chunk)
                while len(seen) >= 2:
                    length = seen[1] & 0x7F
                    if length >= 126 or len(seen) < 6 + length:
                        break
                    if seen[0] & 0x0F == 0x8:
                        close_seen.set()
                    del seen[:6 + length]
        except ConnectionError:
            pass

    watcher = asyncio.ensure_future(watch())
    ping = frame(0x9, b'are you there')
    after_close = 0
    try:
        while after_close < 2000:
            writer.write(ping * 50)
            await writer.drain()
            if close_seen.is_set():
                after_close += 50
    except ConnectionError:
        pass
    watcher.cancel()
    writer.transport.abort()


async def raw_peer(reader, writer):
    request = b''
    while b'\r\n\r\n' not in request:
        chunk = await reader.read(4096)
        if not chunk:
            writer.close()
            return
        request += chunk
    lines = request.split(b'\r\n')
    target = lines[0].split(b' ')[1].decode() if len(lines[0].split(b' ')) > 1 else '/'
    path, _, query = target.partition('?')
    key = b''
    asked = []
    for line in lines:
        name, _, value = line.partition(b':')
        if name.strip().lower() == b'sec-websocket-key':
            key = value.strip()
        if name.strip().lower() == b'sec-websocket-protocol':
            asked += [p.strip().decode() for p in value.split(b',') if p.strip()]
    offered = []
    for pair in query.split('&'):
        if pair.startswith('offer='):
            offered = [p for p in pair[len('offer='):].split(',') if p]
    chosen = next((p for p in asked if p in offered), None)
    accept = base64.b64encode(hashlib.sha1(key + b'258EAFA5-E914-47DA-95CA-C5AB0DC85B11').digest())
    writer.write(b'HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n'
                 b'Sec-WebSocket-Accept: ' + accept + b'\r\n' +
                 (b'Sec-WebSocket-Protocol: ' + chosen.encode() + b'\r\n' if chosen else b'') + b'\r\n')
    if path == '/ping-flood':
        await ping_flood(reader, writer)
        return
    if path == '/huge':
        writer.write(b'\x82\x7f' + (1 << 62).to_bytes(8, 'big') + b'\x00' * 64)
    elif path in VIOLATIONS:
        writer.write(VIOLATIONS[path])
    await writer.drain()
    # The client answers with a close frame (or goes); the peer waits for it
    # to go.
    await until_gone(reader)
    writer.close()


async def main():
    context = None
    if len(sys.argv) > 2:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[1], sys.argv[2])
    server = await websockets.serve(handler, '127.0.0.1', 0, ssl=context, max_size=None)
    raw = await asyncio.start_server(raw_peer, '127.0.0.1', 0)
    print('PORT', server.sockets[0].getsockname()[1], raw.sockets[0].getsockname()[1], flush=True)
    await asyncio.get_running_loop().run_in_executor(None, sys.stdin.read)
    server.close()
    raw.close()


asyncio.run(main())
