#!/usr/bin/python3
"""A Modbus TCP server that is not ours (Debian's python3-pymodbus), holding what the poll cycle,
the read-all and Run/Stop read and write:

    independent_modbus_server.py PORT

Listens on 127.0.0.1:PORT for any unit id, prints "ready" once it listens, and serves until it is
stopped. The unit runs (coil 12), its communication address is 1 (holding register 27) and the
reading of input register 4 is 253 (25.3 degrees); everything else is 0.
"""
import asyncio
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.server import StartAsyncTcpServer


def unit():
    coils = [0] * 64
    coils[12] = 1
    holding = [0] * 64
    holding[27] = 1
    input_registers = [0] * 64
    input_registers[4] = 253
    return ModbusSlaveContext(
        co=ModbusSequentialDataBlock(0, coils),
        di=ModbusSequentialDataBlock(0, [0] * 64),
        hr=ModbusSequentialDataBlock(0, holding),
        ir=ModbusSequentialDataBlock(0, input_registers),
        zero_mode=True,  # the addresses on the wire are the table's
    )


async def serve(port):
    context = ModbusServerContext(slaves=unit(), single=True)
    server = await StartAsyncTcpServer(context=context, address=("127.0.0.1", port), defer_start=True)
    task = asyncio.create_task(server.serve_forever())
    await server.serving
    print("ready", flush=True)
    await task


if __name__ == "__main__":
    asyncio.run(serve(int(sys.argv[1])))
